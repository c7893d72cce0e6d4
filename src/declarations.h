// The code beside the comments, from what ctags finds (ctags.h): each
// entry's declaration (--declarations), and a warning for each function and
// variable that no block documents (--undocumented).
#ifndef TALVEN_DECLARATIONS_H_
#define TALVEN_DECLARATIONS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ctags.h"
#include "glossary.h"
#include "textio.h"

// At most this many bytes of a function's, a variable's or a typedef's
// declaration are kept.
constexpr std::size_t kDeclarationLength = 400;
// A type's or a macro's definition is shown whole up to this many lines
// or bytes, a bound against runaway input past what real headers hold;
// beyond it, it is cut at a line's end with a line that says how many
// lines are left out.
constexpr std::size_t kMostDefinitionLines = 2000;
constexpr std::size_t kMostDefinitionBytes = 256 * 1024;

// Sets the declaration of each FUNCTION or DATA entry whose title, blanks
// at its ends aside, names a function, prototype, variable, macro, type,
// struct, union or enum that ctags found ("struct X", "union X", "enum X"
// name X of that kind): in the entry's own file, else in the first listed
// file that declares it (a library's types header), which the
// declaration then names. As its file writes it (DeclarationOf), a
// type's members with the comments the source gives them (memberdocs.h).
// Where several match, the one nearest after the block (else the nearest
// before it). Tags[i] are the tags of FileNames[i], Read[i] the file the
// scan read for it: the lines are read from that file alone, unchanged
// since, a few KB of each line at most; "TALVEN Warning: No declarations
// for file FILE: REASON." where the name no longer leads to it. Macros,
// where given, tell the macros beside the type (Attributes) and the lines
// that open a block (LIB_BEGIN_DECL), which no declaration starts before.
// Each file's tags are let go once its declarations are made.
void FindDeclarations(std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames,
                      std::vector<std::vector<SourceTag>>& Tags,
                      const std::vector<FileIdentity>& Read, const MacroFacts* Macros = nullptr);

// Whether Tag, in the file at list place Place, is a function or prototype
// ctags names after a function-like macro of the listed sources that the
// code uses there (a declaring macro: SYSCALL_DEFINE3(read, int, fd),
// module_init(setup)), which is no function of that name: its arguments
// name no parameter, as a function's declaration names them (a library
// that stubs its functions with macros of their names under an #if has
// them declared as functions too).
bool IsMacroUse(const MacroFacts& Macros, const SourceTag& Tag, std::size_t Place);

// Whether a parameter list as ctags gives it ("(int a,char * b)") names a
// parameter after its type, as a function's declaration does; a macro's
// arguments ("(read,unsigned int,fd)", "(int,counter)") do not.
bool NamesAParameter(std::string_view Signature);

// The tags that can matter to a run, so that only they are kept of what
// ctags writes: those a FUNCTION or DATA title names (--declarations), and
// the functions and variables with external linkage that no block
// documents (--undocumented).
struct TitleHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view Title) const {
    return std::hash<std::string_view>{}(Title);
  }
};
using TitleSet = std::unordered_set<std::string, TitleHash, std::equal_to<>>;
struct TagInterest {
  TitleSet Functions, Data;  // the titles, blanks at their ends aside
  bool Declarations = false;
  bool Undocumented = false;
};
TagInterest InterestOf(const std::vector<GlossaryEntry>& Glossary, bool Declarations,
                       bool Undocumented);
// What a run keeps of Tag: for a declaration, or of what --undocumented
// warns of (a function or variable with external linkage, no member of a
// class or struct, no operator, that no block of its kind has for its
// title), or both.
TagUse UseOf(const TagInterest& Interest, const SourceTag& Tag);

// The declarations being found as ctags finishes each file, so that a
// file's tags live no longer than reading its declarations takes: a
// kernel's tree holds hundreds of thousands of tags that can matter.
// StartFinding, then FindInFile for each file as it is done (in any
// order), then FinishFinding: the same declarations as FindDeclarations
// over all the tags at once.
struct DeclarationFinder {
  std::vector<GlossaryEntry>* Glossary = nullptr;
  const std::vector<std::string>* FileNames = nullptr;
  const std::vector<FileIdentity>* Read = nullptr;
  const MacroFacts* Macros = nullptr;
  std::size_t Reached = 0;
  std::vector<std::vector<std::size_t>> Homes;  // each file's entries, by its first place
  std::vector<bool> Looked;                     // whether a place is done
  std::vector<std::string> Unread;              // why a place's declarations could not be read
  // What a title looks for (its name and kind, "struct X" as X and
  // "struct"): the entries whose own file has not been looked at, or does
  // not declare it, and what the first listed file that declares it
  // declares (its tag, the type it defines, its parts), where any entry
  // may still want it.
  struct Search {
    std::size_t Unsettled = 0;
    std::vector<std::size_t> Waiting;
    std::size_t Place = SIZE_MAX;
    std::vector<SourceTag> Tags;
  };
  // Keyed by views of the entries' own titles, which stay put meanwhile.
  using Searches = std::map<std::pair<std::string_view, std::string_view>, Search>;
  Searches Elsewhere;
  std::unordered_map<std::string_view, std::vector<Searches::value_type*>> Kinds;  // by name
};
void StartFinding(DeclarationFinder& Finder, std::vector<GlossaryEntry>& Glossary,
                  const std::vector<std::string>& FileNames, const std::vector<FileIdentity>& Read,
                  const MacroFacts* Macros);
// Found are the tags that UseOf took of the file at list place Place, all
// of them, which it empties.
void FindInFile(DeclarationFinder& Finder, std::size_t Place, std::vector<SourceTag>& Found);
void FinishFinding(DeclarationFinder& Finder);

// The lines of each listed file that its blocks' text stands on, between
// header and end: ctags does not see them, as a block's text is no code,
// whatever it would make of it.
BlankLines BlockTextLines(const std::vector<GlossaryEntry>& Glossary,
                          const std::vector<std::string>& FileNames);

// Prints "TALVEN Warning: No block for KIND NAME at line N in file FILE."
// for each function or variable with external linkage defined or declared
// (a prototype, an extern) in a listed file that no block of its kind
// (FUNCTION, DATA) has for its title, once a name, at its first place in
// list order then line order; a file listed twice is looked at once.
// Found[i] are what UseOf took of FileNames[i] for it, which it empties.
// Not counted: static ones, by ctags's file scope or by "static" in the
// declaration's own words before the name (Read[i] is the file the scan
// read for FileNames[i], whose lines say it); a variable whose name is one
// of Macros, the object-like macros of the listed files that are no
// number, string or operator, which ctags may take for a variable where
// one stands after a type (union u { ... } av_alias;).
void WarnUndocumented(const std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames,
                      std::vector<UndocumentedTags>& Found, const std::vector<FileIdentity>& Read,
                      const NameHashes& Macros = {});

// A declaration as its file writes it, from its start: the end of what
// comes before it (a ';', a brace, a comment's end, a preprocessor line, a
// blank line) on its own line or on the lines Above it (the nearest last),
// so that its return type and the macros before the name stay; Lines are
// the source's lines from the tag's on. A function's or prototype's goes on
// to the parenthesis that closes its declarator after Name, parentheses in
// comments, strings and character constants not counted, and ends with
// its first line where that does not close in sight; a variable's or a
// typedef's to its ';'; their lines joined by a blank, at most
// kDeclarationLength bytes. A struct's, union's, enum's or class's
// definition, through its closing brace, and a macro's #define with its
// continuation lines (their backslashes as written) keep their lines, up
// to kMostDefinitionLines and kMostDefinitionBytes: Lines hold one more
// where it goes on past them, and InAll, where known (not 0), is how many
// lines from the tag's it has in all, so that the cut says how many are
// left out. Kind is ctags's word for the tag ("function", "prototype",
// "macro"...). StartsAbove, where given, gets how many lines above the
// tag's it starts, and Shown how many of its lines stand in it, from its
// start, a cut's line not counted.
std::string DeclarationOf(const std::vector<std::string_view>& Above,
                          const std::vector<std::string_view>& Lines, std::string_view Name,
                          std::string_view Kind, std::size_t* StartsAbove = nullptr,
                          std::size_t InAll = 0, std::size_t* Shown = nullptr);

#endif  // TALVEN_DECLARATIONS_H_
