#include "declarations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "message.h"
#include "textio.h"

namespace {

// A declaration whose parameter list does not close within this many
// lines is given by its first line.
constexpr std::size_t kMostLines = 30;
// Of a line, what is read: ten declarations' worth, however long it is.
constexpr std::size_t kLongestLineRead = 10 * kDeclarationLength;
// A declaration's words before its name stand on at most this many lines.
constexpr std::size_t kMostLinesAbove = 6;

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r\f\v");
  if (First == std::string_view::npos) return {};
  const std::size_t Last = Text.find_last_not_of(" \t\r\f\v");
  return Text.substr(First, Last - First + 1);
}

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where Name stands in Line as a whole word, or npos.
std::size_t WordAt(std::string_view Line, std::string_view Name) {
  for (std::size_t At = Line.find(Name); At != std::string_view::npos;
       At = Line.find(Name, At + 1)) {
    const bool Before = At == 0 || !IsWordByte(Line[At - 1]);
    const bool After = At + Name.size() >= Line.size() || !IsWordByte(Line[At + Name.size()]);
    if (Before && After) return At;
  }
  return std::string_view::npos;
}

// The kinds of tag a title may name, and whether it is a function's.
bool Declares(const std::string& Kind, bool& IsFunction) {
  static const std::set<std::string> kKinds = {"function",  "prototype", "variable",
                                               "externvar", "macro",     "typedef",
                                               "struct",    "union",     "enum"};
  IsFunction = Kind == "function" || Kind == "prototype";
  return kKinds.count(Kind) != 0;
}

// Whether --undocumented counts the tag: a function or variable with
// external linkage, defined or only declared (a prototype, an extern).
bool Counted(const SourceTag& Tag, bool& IsFunction) {
  IsFunction = Tag.Kind == "function" || Tag.Kind == "prototype";
  return !Tag.FileScope && (IsFunction || Tag.Kind == "variable" || Tag.Kind == "externvar");
}

// The tag Title names in Tags nearest after Line, else nearest before it;
// null for none.
const SourceTag* Nearest(const std::vector<SourceTag>& Tags, std::string_view Title,
                         std::int64_t Line) {
  const SourceTag* Before = nullptr;
  bool IsFunction;
  for (const SourceTag& Tag : Tags) {
    if (Tag.Name != Title || !Declares(Tag.Kind, IsFunction)) continue;
    if (Tag.LineNumber > Line) return &Tag;
    Before = &Tag;
  }
  return Before;
}

// What an entry's declaration needs: the tag, and which entry.
struct Wanted {
  const SourceTag* Tag;
  std::size_t Entry;
};

// A line of File into Line, its line feed too where it fits, but at most
// Most bytes of it: the rest is read past. False at the end of the data.
bool ReadLineUpTo(TextStream& File, std::string& Line, std::size_t Most) {
  Line.clear();
  bool Any = false;
  for (;;) {
    std::string_view Bytes = BufferedBytes(File);
    if (Bytes.empty()) return Any;
    Any = true;
    const std::size_t Feed = Bytes.find('\n');
    const std::size_t Take = Feed == std::string_view::npos ? Bytes.size() : Feed + 1;
    if (Line.size() < Most) Line.append(Bytes.substr(0, std::min(Take, Most - Line.size())));
    ConsumeBytes(File, Take);
    if (Feed != std::string_view::npos) return true;
  }
}

// Opens the file the scan read as Name, where Name still leads to it and
// it has not changed since; else says why not in Why. Never opens what is
// no regular file (a FIFO would wait, a device may act on being opened).
bool OpenAsRead(TextStream& File, const std::string& Name, const FileIdentity& Read,
                std::string& Why) {
  static const bool HaveProc = access("/proc/self/fd", X_OK) == 0;
  // Through a descriptor that only names the file, where /proc can open
  // it afterwards; else opened as it is, without waiting.
  int Fd = open(Name.c_str(), (HaveProc ? O_PATH : O_RDONLY | O_NONBLOCK | O_NOCTTY) | O_CLOEXEC);
  struct stat Info;
  if (Fd < 0 || fstat(Fd, &Info) != 0) {
    Why = std::string("it can no longer be opened: ") + std::strerror(errno);
    if (Fd >= 0) close(Fd);
    return false;
  }
  const bool Same =
      S_ISREG(Info.st_mode) && Info.st_dev == Read.Device && Info.st_ino == Read.Inode;
  const bool Unchanged = Info.st_size == Read.Size &&
                         Info.st_ctim.tv_sec * 1000000000LL + Info.st_ctim.tv_nsec == Read.Changed;
  if (!Same || !Unchanged) {
    Why = Same ? "it changed after it was read" : "its name leads to another file than was read";
    close(Fd);
    return false;
  }
  if (HaveProc) {
    const int Named = Fd;
    Fd = open(("/proc/self/fd/" + std::to_string(Named)).c_str(), O_RDONLY | O_CLOEXEC);
    close(Named);
    if (Fd < 0) {
      Why = std::string("it can no longer be opened: ") + std::strerror(errno);
      return false;
    }
  }
  return AttachForReading(File, Fd, false);
}

// Said once a file in a run, though both options read it.
void NoDeclarations(const std::string& Name, const std::string& Why) {
  for (const RunMessage& Said : RunMessages()) {
    if (Said.Text == "No declarations for file" && Said.FileName == Name) return;
  }
  NoteMessage({true, "No declarations for file", Name, 0, 0, Why});
  Error("TALVEN Warning: No declarations for file %s: %s.\n", Name.c_str(), Why.c_str());
}

// The lines Needed of the file the scan read as Name, by number, each cut
// to its first NUL, its line feed dropped. False, having said why, where
// that file cannot be read.
bool ReadLinesOf(const std::string& Name, const FileIdentity& Read,
                 const std::set<std::int64_t>& Needed, std::map<std::int64_t, std::string>& Lines) {
  TextStream File;
  std::string Why;
  if (!OpenAsRead(File, Name, Read, Why)) {
    NoDeclarations(Name, Why);
    return false;
  }
  const std::int64_t Last = Needed.empty() ? 0 : *Needed.rbegin();
  std::string Line;
  for (std::int64_t Number = 1; Number <= Last && ReadLineUpTo(File, Line, kLongestLineRead);
       ++Number) {
    if (!Needed.count(Number)) continue;
    if (!Line.empty() && Line.back() == '\n') Line.pop_back();
    Lines[Number] = Line.substr(0, Line.find('\0'));
  }
  if (File.Failed) {
    NoDeclarations(Name, std::strerror(File.ErrorNumber));
    return false;
  }
  return true;
}

// Whether the declaration that names Tag on its line says static: in the
// words before the name, on its line and on the lines above it that are
// still part of it (back to a line that ends what came before: a ';', a
// brace, a comment's end, a preprocessor line, a blank line), so that
// macros between (static av_always_inline ...) do not hide it.
bool StaticByText(const std::map<std::int64_t, std::string>& Lines, const SourceTag& Tag) {
  auto At = Lines.find(Tag.LineNumber);
  if (At == Lines.end()) return false;
  std::string Before(
      At->second.substr(0, std::min(WordAt(At->second, Tag.Name), At->second.size())));
  for (std::size_t k = 1;
       k < kMostLinesAbove && Trimmed(Before).find_first_of(";{}") == std::string_view::npos; ++k) {
    auto Above = Lines.find(Tag.LineNumber - static_cast<std::int64_t>(k));
    if (Above == Lines.end()) break;
    const std::string_view Line = Trimmed(Above->second);
    if (Line.empty() || Line.front() == '#' || Line.ends_with(";") || Line.ends_with("}") ||
        Line.ends_with("{") || Line.ends_with("*/")) {
      break;
    }
    Before = std::string(Line) + " " + Before;
  }
  // Only what follows the last end of something before it.
  const std::size_t End = Before.find_last_of(";{}");
  return WordAt(End == std::string::npos ? Before : std::string_view(Before).substr(End + 1),
                "static") != std::string_view::npos;
}

// Reads the lines of Name that the wanted tags start on and those after
// them, kMostLines each, and sets each entry's declaration.
void ReadDeclarations(const std::string& Name, const FileIdentity& Read,
                      const std::vector<Wanted>& Wants, std::vector<GlossaryEntry>& Glossary) {
  std::set<std::int64_t> Needed;
  for (const Wanted& Want : Wants) {
    for (std::size_t k = 0; k < kMostLines; ++k)
      Needed.insert(Want.Tag->LineNumber + static_cast<std::int64_t>(k));
  }
  std::map<std::int64_t, std::string> Lines;  // only the lines needed, by number
  if (!ReadLinesOf(Name, Read, Needed, Lines)) return;
  for (const Wanted& Want : Wants) {
    std::vector<std::string_view> From;
    for (auto At = Lines.find(Want.Tag->LineNumber);
         At != Lines.end() && From.size() < kMostLines &&
         At->first == Want.Tag->LineNumber + static_cast<std::int64_t>(From.size());
         ++At) {
      From.push_back(At->second);
    }
    if (From.empty()) continue;
    bool IsFunction;
    Declares(Want.Tag->Kind, IsFunction);
    GlossaryEntry& Entry = Glossary[Want.Entry];
    Entry.Declaration = DeclarationOf(From, Want.Tag->Name, IsFunction);
    Entry.DeclarationLine = Want.Tag->LineNumber;
  }
}

// The index of each name's first place in the list.
std::unordered_map<std::string, std::size_t> FirstPlaces(const std::vector<std::string>& Names) {
  std::unordered_map<std::string, std::size_t> Places;
  for (std::size_t i = 0; i < Names.size(); ++i) Places.emplace(Names[i], i);
  return Places;
}

}  // namespace

std::string DeclarationOf(const std::vector<std::string_view>& Lines, std::string_view Name,
                          bool IsFunction) {
  std::string Text(Trimmed(Lines.front()));
  if (IsFunction) {
    // The parameter list is the parentheses after the name, wherever they
    // close; a list that does not close in sight leaves the first line.
    std::size_t At = WordAt(Lines.front(), Name);
    int Depth = 0;
    bool Opened = false;
    std::string Joined;
    for (std::size_t k = 0; k < Lines.size() && At != std::string_view::npos; ++k) {
      std::string_view Line = Lines[k];
      std::size_t End = std::string_view::npos;
      for (std::size_t i = k == 0 ? At + Name.size() : 0; i < Line.size(); ++i) {
        if (Line[i] == '(') ++Depth, Opened = true;
        if (Line[i] == ')' && --Depth == 0 && Opened) {
          End = i + 1;
          break;
        }
      }
      if (!Joined.empty()) Joined.push_back(' ');
      Joined.append(Trimmed(Line.substr(0, End)));
      if (End != std::string_view::npos) {
        Text = Joined;
        break;
      }
    }
  }
  if (Text.size() > kDeclarationLength) {
    std::size_t Cut = kDeclarationLength;
    while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80) --Cut;
    Text.resize(Cut);
  }
  return Text;
}

void FindDeclarations(std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames,
                      const std::vector<std::vector<SourceTag>>& Tags,
                      const std::vector<FileIdentity>& Read) {
  const auto Places = FirstPlaces(FileNames);
  std::map<std::size_t, std::vector<Wanted>> Wants;  // by the file's place, in list order
  for (std::size_t e = 0; e < Glossary.size(); ++e) {
    const GlossaryEntry& Entry = Glossary[e];
    if (Entry.RecType != kFunctionRecord && Entry.RecType != kDataRecord) continue;
    auto Place = Places.find(Entry.FileName);
    if (Place == Places.end() || Place->second >= Read.size()) continue;
    const SourceTag* Tag = Nearest(Tags[Place->second], Trimmed(Entry.Title), Entry.LineNumber);
    if (Tag) Wants[Place->second].push_back({Tag, e});
  }
  for (const auto& [Place, Wanting] : Wants) {
    ReadDeclarations(FileNames[Place], Read[Place], Wanting, Glossary);
  }
}

void WarnUndocumented(const std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames,
                      const std::vector<std::vector<SourceTag>>& Tags,
                      const std::vector<FileIdentity>& Read) {
  const TagInterest Documented = InterestOf(Glossary, false, true);
  const auto Places = FirstPlaces(FileNames);
  // A prototype in a header and its definition in a source are one item.
  std::set<std::pair<bool, std::string>> Warned;
  for (std::size_t i = 0; i < FileNames.size() && i < Read.size(); ++i) {
    if (Places.at(FileNames[i]) != i) continue;  // listed before
    std::vector<const SourceTag*> Undocumented;
    std::set<std::int64_t> Needed;
    for (const SourceTag& Tag : Tags[i]) {
      bool Function;
      if (!Counted(Tag, Function)) continue;
      if ((Function ? Documented.Functions : Documented.Data).count(Tag.Name)) continue;
      Undocumented.push_back(&Tag);
      for (std::size_t k = 0; k < kMostLinesAbove; ++k) {
        Needed.insert(Tag.LineNumber - static_cast<std::int64_t>(k));
      }
    }
    // ctags gives no file scope where a macro stands after static: the
    // text says it.
    std::map<std::int64_t, std::string> Lines;
    if (Undocumented.empty() || !ReadLinesOf(FileNames[i], Read[i], Needed, Lines)) continue;
    for (const SourceTag* Found : Undocumented) {
      const SourceTag& Tag = *Found;
      bool Function;
      Counted(Tag, Function);
      if (StaticByText(Lines, Tag) || !Warned.emplace(Function, Tag.Name).second) continue;
      const char* Kind = Function ? "function" : "variable";
      NoteMessage(
          {true, std::string("No block for ") + Kind, FileNames[i], Tag.LineNumber, 0, Tag.Name});
      Error("TALVEN Warning: No block for %s %s at line %lld in file %s.\n", Kind, Tag.Name.c_str(),
            static_cast<long long>(Tag.LineNumber), FileNames[i].c_str());
    }
  }
}

void DropTagsInBlocks(std::vector<std::vector<SourceTag>>& Tags,
                      const std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames) {
  // Each file's blocks, as the lines strictly between header and end.
  std::unordered_map<std::string_view, std::vector<std::pair<std::int64_t, std::int64_t>>> Blocks;
  for (const GlossaryEntry& Entry : Glossary) {
    const auto End = Entry.LineNumber + static_cast<std::int64_t>(Entry.TextLines) + 1;
    Blocks[Entry.FileName].emplace_back(Entry.LineNumber, End);
  }
  for (auto& [File, Ranges] : Blocks) std::sort(Ranges.begin(), Ranges.end());
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    auto Found = Blocks.find(FileNames[i]);
    if (Found == Blocks.end()) continue;
    const auto& Ranges = Found->second;
    std::erase_if(Tags[i], [&](const SourceTag& Tag) {
      // The last block that starts before the tag's line, which blocks
      // never nest, is the only one that can hold it.
      auto After = std::lower_bound(Ranges.begin(), Ranges.end(),
                                    std::make_pair(Tag.LineNumber, std::int64_t{0}));
      if (After == Ranges.begin()) return false;
      const auto& Block = *std::prev(After);
      return Tag.LineNumber > Block.first && Tag.LineNumber < Block.second;
    });
  }
}

TagInterest InterestOf(const std::vector<GlossaryEntry>& Glossary, bool Declarations,
                       bool Undocumented) {
  TagInterest Interest;
  Interest.Declarations = Declarations;
  Interest.Undocumented = Undocumented;
  for (const GlossaryEntry& Entry : Glossary) {
    if (Entry.RecType == kFunctionRecord) Interest.Functions.emplace(Trimmed(Entry.Title));
    if (Entry.RecType == kDataRecord) Interest.Data.emplace(Trimmed(Entry.Title));
  }
  return Interest;
}

bool Matters(const TagInterest& Interest, const SourceTag& Tag) {
  bool IsFunction;
  if (Interest.Declarations && Declares(Tag.Kind, IsFunction) &&
      (Interest.Functions.count(Tag.Name) || Interest.Data.count(Tag.Name))) {
    return true;
  }
  if (!Interest.Undocumented || !Counted(Tag, IsFunction)) return false;
  return !(IsFunction ? Interest.Functions : Interest.Data).count(Tag.Name);
}
