// What the HTML and the Markdown mark in a declaration: each member's id
// on its name in the line that declares it, and each word that names
// another data or function entry as a link to it, so that a reader goes
// from AVFrame *av_frame_alloc(void) to the AVFrame entry.
#ifndef TALVEN_DECLARATIONMARKS_H_
#define TALVEN_DECLARATIONMARKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reportmodel.h"
#include "textlinks.h"  // kNoEntry

// The data and function entries that a declaration's words may name, by
// title, blanks at its ends aside: a C identifier ("AVFrame"), or "struct",
// "union", "enum" or "class" and one (written "struct X", one blank
// between), each with its entries' places in report order.
struct DeclarationTargets {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Title) const {
      return std::hash<std::string_view>{}(Title);
    }
  };
  std::unordered_map<std::string, std::vector<std::uint32_t>, Hash, std::equal_to<>> Entries;
};
DeclarationTargets DeclarationTargetsOf(const ReportModel& Model);

// A place in a declaration's lines: a member's id on its name, or a link
// to an entry on the word that names it.
struct DeclarationMark {
  std::size_t Line = 0, At = 0;
  std::size_t Length = 0;           // 0: an id before At, with no name to stand on
  const std::string* Id = nullptr;  // a member's id; null for a link
  std::uint32_t Target = kNoEntry;  // the place of the entry linked to
};

// Text split at its LFs.
std::vector<std::string_view> DeclarationLines(std::string_view Text);

// The marks in Lines, the declaration of the entry at Position as UTF-8,
// in order. A member's id stands on its name where its line shows it as
// a word outside comments and strings, the one that stands as a
// declarator's name first (not the type's word in struct list *list),
// else at its line's start.
// A word outside comments and strings that is the title of a data or
// function entry links to it: not the entry's own title, nor a member's
// name where its id stands, a parameter's name, or a word after '.' or
// "->"; a word after struct, union, enum or class to the entry titled so
// ("struct X"), else the one titled by the word alone. Of several entries
// of that title: the first in report order in the file the declaration
// stands in, else the first in report order; never the entry itself.
std::vector<DeclarationMark> DeclarationMarks(const ReportModel& Model,
                                              const DeclarationTargets& Targets,
                                              std::uint32_t Position,
                                              const std::vector<std::string_view>& Lines);

#endif  // TALVEN_DECLARATIONMARKS_H_
