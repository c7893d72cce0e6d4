// One line of Universal Ctags's JSON output (--output-format=json), as
// ctags writes it, or as anything that calls itself ctags may.
#ifndef TALVEN_TAGLINE_H_
#define TALVEN_TAGLINE_H_

#include <cstdint>
#include <string>
#include <string_view>

struct SourceTag {
  std::string Name;
  std::int64_t LineNumber = 0;
  // ctags's own word for it: "function", "prototype", "variable",
  // "externvar", "macro", "typedef", "struct", "union", "enum", "member",
  // "file" (the entry --extras=+f gives each file read)...
  std::string Kind;
  bool FileScope = false;  // static, or else seen only in its file
  // The line of its closing brace or ';', where ctags gives one (0 where
  // not): a definition's end.
  std::int64_t EndLine = 0;
  // What it stands in: the struct, enum, class or function by name
  // ("AVFrame", "ns::Widget"), and ctags's word for that ("struct"...).
  std::string Scope, ScopeKind;
  // Its type as ctags reads it ("typename:int", "struct:AVFrame") and a
  // function's parameter list as written, blanks aside ("(int a,char * b)").
  std::string TypeRef, Signature;
};

enum class TagLine {
  kTag,       // a tag: Tag and Path are set
  kOther,     // a JSON object ctags writes that is no tag (a pseudo-tag)
  kMalformed  // nothing Universal Ctags writes
};

// Reads Line, its escapes undone (\uXXXX as UTF-8), its line number one a
// file can have (1 to 2^53).
TagLine ParseTagLine(std::string_view Line, SourceTag& Tag, std::string& Path);

#endif  // TALVEN_TAGLINE_H_
