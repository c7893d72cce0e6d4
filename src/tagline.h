// One line of Universal Ctags's JSON output (--output-format=json), as
// ctags writes it, or as anything that calls itself ctags may.
#ifndef TALVEN_TAGLINE_H_
#define TALVEN_TAGLINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SourceTag {
  std::string Name;
  std::int64_t LineNumber = 0;
  // ctags's own word for it: "function", "prototype", "variable",
  // "externvar", "macro", "typedef", "struct", "union", "enum", "member",
  // "file" (the entry --extras=+f gives each file read)... One of a few,
  // kept once for the run (KindNamed): a large tree has millions of tags.
  std::string_view Kind;
  bool FileScope = false;  // static, or else seen only in its file
  // The line of its closing brace or ';', where ctags gives one (0 where
  // not): a definition's end.
  std::int64_t EndLine = 0;
  // What it stands in: the struct, enum, class or function by name
  // ("AVFrame", "ns::Widget"), and ctags's word for that ("struct"...).
  std::string Scope;
  std::string_view ScopeKind;  // kept once for the run, as Kind is
  // Its type as ctags reads it ("typename:int", "struct:AVFrame") and a
  // function's parameter list as written, blanks aside ("(int a,char * b)").
  std::string TypeRef, Signature;
};

// What --undocumented keeps of one file's functions and variables that no
// block names: a name and a line each, however many a large tree has.
struct UndocumentedTags {
  struct Entry {
    std::int64_t LineNumber = 0;
    std::uint32_t NameAt = 0;  // in Names
    std::uint32_t Size = 0;    // the name's, and its flags above kNameBits
  };
  static constexpr std::uint32_t kNameBits = 29;
  static constexpr std::uint32_t kFunction = 1u << 31;
  static constexpr std::uint32_t kChosen = 1u << 30;   // the place it is warned of at
  static constexpr std::uint32_t kChecked = 1u << 29;  // whether static by its words, looked at
  std::string Names;
  std::vector<Entry> Entries;

  // False where the name cannot be kept (longer than a name can be).
  bool Add(std::string_view Name, std::int64_t Line, bool Function) {
    if (Name.size() >= (1u << kNameBits) || Names.size() + Name.size() > UINT32_MAX) return false;
    Entries.push_back({Line, static_cast<std::uint32_t>(Names.size()),
                       static_cast<std::uint32_t>(Name.size()) | (Function ? kFunction : 0)});
    Names.append(Name);
    return true;
  }
  std::string_view NameOf(const Entry& Each) const {
    return std::string_view(Names).substr(Each.NameAt, Each.Size & ((1u << kNameBits) - 1));
  }
};

enum class TagLine {
  kTag,       // a tag: Tag and Path are set
  kOther,     // a JSON object ctags writes that is no tag (a pseudo-tag)
  kMalformed  // nothing Universal Ctags writes
};

// Word, a kind of tag as ctags writes it, kept for the rest of the run:
// the same view for the same word.
std::string_view KindNamed(std::string_view Word);

// Reads Line, its escapes undone (\uXXXX as UTF-8), its line number one a
// file can have (1 to 2^53).
TagLine ParseTagLine(std::string_view Line, SourceTag& Tag, std::string& Path);

#endif  // TALVEN_TAGLINE_H_
