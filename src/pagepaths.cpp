#include "pagepaths.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<std::string_view> Components(std::string_view Path) {
  std::vector<std::string_view> Found;
  while (!Path.empty()) {
    const std::size_t Slash = Path.find('/');
    const std::string_view Part = Path.substr(0, Slash);
    if (!Part.empty() && Part != ".") Found.push_back(Part);
    if (Slash == std::string_view::npos) break;
    Path.remove_prefix(Slash + 1);
  }
  return Found;
}

bool EndsWithMd(std::string_view Name) { return Name.ends_with(".md"); }

// Where a page given already stands on the way to Path: the length of
// that folder's name in Path, else 0.
std::size_t PageOnTheWay(const PageNames& Names, const std::string& Path) {
  for (std::size_t Slash = Path.find('/'); Slash != std::string::npos;
       Slash = Path.find('/', Slash + 1)) {
    if (Names.Taken.contains(Path.substr(0, Slash))) return Slash;
  }
  return 0;
}

// One UTF-8 character from Text at At: its code point and length; a byte
// that starts none counts as one character of its own.
std::uint32_t NextCodePoint(std::string_view Text, std::size_t At, std::size_t& Length) {
  const auto Byte = static_cast<unsigned char>(Text[At]);
  Length = Byte < 0xC0 ? 1 : Byte < 0xE0 ? 2 : Byte < 0xF0 ? 3 : 4;
  if (At + Length > Text.size()) Length = 1;
  if (Length == 1) return Byte;
  std::uint32_t Code = Byte & (0x3Fu >> (Length - 1));
  for (std::size_t i = 1; i < Length; ++i) {
    Code = (Code << 6) | (static_cast<unsigned char>(Text[At + i]) & 0x3Fu);
  }
  return Code;
}

// What a forge keeps of a character beyond ASCII: Latin-1's punctuation
// and symbols, general punctuation and U+FFFD (which stands for what the
// reports replace) are dropped; the rest are taken for letters, Latin-1's
// capitals made small.
bool KeptBeyondAscii(std::uint32_t Code) {
  if (Code < 0xC0) return false;
  if (Code == 0xD7 || Code == 0xF7) return false;
  if (Code >= 0x2000 && Code <= 0x206F) return false;
  return Code != 0xFFFD;
}

}  // namespace

std::string InsideFolder(std::string_view SourceName) {
  const std::vector<std::string_view> Parts = Components(SourceName);
  std::string Path;
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    if (!Path.empty()) Path += '/';
    Path += Parts[i] == ".." ? std::string_view("__") : Parts[i];
    if (i + 1 < Parts.size() && EndsWithMd(Parts[i])) Path += '_';
  }
  return Path.empty() ? "_" : Path;
}

std::string TakePageName(PageNames& Names, const std::string& Path, std::string_view Ending) {
  std::string Name = Path;
  for (int Repeat = 2;; ++Repeat) {
    // A folder named as a page is given a '_' after it, the name itself a
    // repeat's number.
    if (const std::size_t Folder = PageOnTheWay(Names, Name)) {
      Name.insert(Folder, 1, '_');  // not the string form, where GCC 12 warns falsely at -O3
      Repeat = 1;
      continue;
    }
    if (!Names.Taken.contains(Name) && !Names.Folders.contains(Name)) break;
    const std::size_t Cut = Name.size() - Ending.size();
    Name = Name.substr(0, Cut - (Repeat > 2 ? std::to_string(Repeat - 1).size() + 1 : 0)) + "~" +
           std::to_string(Repeat) + std::string(Ending);
  }
  Names.Taken.insert(Name);
  for (std::size_t Slash = Name.find('/'); Slash != std::string::npos;
       Slash = Name.find('/', Slash + 1)) {
    Names.Folders.insert(Name.substr(0, Slash));
  }
  return Name;
}

std::string RelativeLink(std::string_view From, std::string_view To) {
  // The folders both lie in.
  std::size_t Common = 0;
  for (std::size_t i = 0; i < From.size() && i < To.size() && From[i] == To[i]; ++i) {
    if (From[i] == '/') Common = i + 1;
  }
  std::string Link;
  for (std::size_t i = Common; i < From.size(); ++i) {
    if (From[i] == '/') Link += "../";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : To.substr(Common)) {
    const auto Byte = static_cast<unsigned char>(c);
    const bool Plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (Plain) {
      Link += c;
    } else {
      Link += '%';
      Link += kHex[Byte >> 4];
      Link += kHex[Byte & 15];
    }
  }
  return Link;
}

std::string NextAnchor(HeadingAnchors& Page, std::string_view Text) {
  std::string Anchor;
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t Length = 1;
    const std::uint32_t Code = NextCodePoint(Text, At, Length);
    const char c = Text[At];
    if (c >= 'A' && c <= 'Z') {
      Anchor += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      Anchor += c;
    } else if (c == ' ') {
      Anchor += '-';
    } else if (Length > 1 && KeptBeyondAscii(Code)) {
      if (Code >= 0xC0 && Code <= 0xDE) {
        // Latin-1's capitals: two bytes, the small one 0x20 on.
        Anchor += static_cast<char>(0xC3);
        Anchor += static_cast<char>(0x80 + (Code - 0xC0) + 0x20);
      } else {
        Anchor.append(Text, At, Length);
      }
    }
    At += Length;
  }
  const int Repeats = Page.Seen[Anchor]++;
  return Repeats == 0 ? Anchor : Anchor + "-" + std::to_string(Repeats);
}
