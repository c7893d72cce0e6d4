// What the listed sources' own #define lines say of the macros that real
// libraries write around their declarations, so that ctags reads the
// declarations as the compiler does, with no configuration:
//
//   LIB_EXTERN(int) lib_ref_lookup(...);      LIB_EXTERN(type): its argument
//   U_CAPI void U_EXPORT2 u_init(...);        nothing, attributes, extern
//   DEPRECATED_FOR(other) Thing *thing(void); attributes, with arguments
//   Sint64 (CALLCONV * size)(struct ops *);   a calling convention
//   void *LIB_CALLBACK(alloc)(size_t n);      LIB_CALLBACK(name): (*name)
//
// A macro counts where any of its definitions, under whatever #if, is one
// of these: nothing; attributes (__attribute__, __declspec, [[...]]),
// extern or extern "C" (and its brace), inline, a calling convention;
// such words around one of its own parameters (or a pointer to it);
// static with such words;
// or other macros that count. ctags is told to pass over the first kind
// (-I), and of the others what they leave (-D).
#ifndef TALVEN_MACROS_H_
#define TALVEN_MACROS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What a macro is to a declaration.
enum class MacroRole : unsigned char {
  kNone,         // code of its own, or nothing known
  kIgnorable,    // words a declaration's meaning does not hang on
  kOwnArgument,  // one of its arguments, amid such words: LIB_EXTERN(int), (*name)
  kStatic,       // static, amid such words: internal linkage
};

// One #define that may count, kept until the macros it names are known.
struct MacroDefinition {
  std::string Name;
  bool FunctionLike = false;
  std::string Parameters;  // as ctags takes them: "(type)", "(...)"
  bool Static = false;
  bool OpensBlock = false;  // extern "C" {
  // What it leaves of its words: the parameter it stands for ("type",
  // "__VA_ARGS__"), or a pointer to it ("(*name)"); empty for none.
  std::string Leaves;
  // The macros it names, and whether each with arguments.
  std::vector<std::pair<std::string, bool>> Named;
};

struct MacroName {
  MacroRole Role = MacroRole::kNone;
  bool FunctionLike = false;  // of the definition that gives the role
  // Whether a definition of it opens a block (LIB_BEGIN_DECL: extern "C"
  // {): on a line of its own it ends what comes before, as a brace does.
  bool OpensBlock = false;
  std::string Definition;  // for -D: "NAME(type)=type", "NAME=static"
};

struct MacroNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view Name) const {
    return std::hash<std::string_view>{}(Name);
  }
};

// Names kept as their hashes, a few bytes a name: whether a name is among
// hundreds of thousands (a kernel's macros). Sealed once all are added.
struct NameHashes {
  std::vector<std::size_t> Hashes;
  void Add(std::string_view Name);
  void Seal();
  bool Contains(std::string_view Name) const;
};

struct MacroFacts {
  // Until Resolve; in pieces, as those of many readers are put together.
  std::deque<MacroDefinition> Candidates;
  std::unordered_map<std::string, MacroName> Names;  // those that count, once resolved
  // Each function-like macro's first definition: the file's place in the
  // list and its line. A function that ctags names so is a use of it.
  std::unordered_map<std::string, std::pair<std::size_t, std::int64_t>, MacroNameHash,
                     std::equal_to<>>
      FunctionLike;
  // The object-like macros that are no number, string or operator: a
  // variable ctags names so is one of them.
  NameHashes ObjectLike;
};

// The lines of a file that hold no code: its blocks' text lines, first and
// last, in order.
struct LineRange {
  std::int64_t First = 0, Last = 0;
};

// Reads the #define lines of Text, the bytes of file File from line
// FirstLine, its blocks' text blanked, and keeps what may count. Text
// ends at a line's end, or at the file's. The first #define after an
// #ifndef of its name, with nothing to define, is an include guard and is
// passed over.
void CollectDefines(std::string_view Text, std::size_t File, std::int64_t FirstLine,
                    MacroFacts& Facts);

// Decides each name's role from the definitions kept, which it drops: a
// chain of macros that count counts, one that names itself does not.
void ResolveMacros(MacroFacts& Facts);

// The role of Name, once resolved.
MacroRole RoleOf(const MacroFacts& Facts, std::string_view Name);

// Whether Line holds nothing but a macro that opens a block, as
// LIB_BEGIN_DECL does: a declaration starts after it.
bool OpensBlockAlone(const MacroFacts& Facts, std::string_view Line);

// ctags's options for what counts, one a line: -I NAME (NAME+ to pass
// over its arguments too) and -D NAME(args)=definition.
std::string CtagsMacroOptions(const MacroFacts& Facts);

// Whether a function ctags names Name at Line of the file at list place
// File is a use of a function-like macro of the listed sources
// (SYSCALL_DEFINE3(read, ...), DECLARE_PER_CPU(int, x)) rather than a
// function: so wherever the macro is defined, but in its own file after a
// declaration of the function (a library's macro that stands for its
// function: int getc(FILE *); #define getc(f) ...).
bool IsMacroUse(const MacroFacts& Facts, std::string_view Name, std::size_t File,
                std::int64_t Line);

// The macros that count among the words of a declaration before its
// name, as written, with their arguments, those that stand for one of
// theirs by name alone (LIB_EXTERN(int): "LIB_EXTERN"), in order.
std::vector<std::string> MacrosAmong(const MacroFacts& Facts, std::string_view Words);

#endif  // TALVEN_MACROS_H_
