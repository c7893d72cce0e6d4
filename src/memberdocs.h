// What a type's source says of each of its members: the comment a
// library writes beside a member (///<, /**< */, a trailing /* */ or //)
// or on the lines just above it (/** */, //), as --declarations gives it
// to tools.
#ifndef TALVEN_MEMBERDOCS_H_
#define TALVEN_MEMBERDOCS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A member as its type's lines hold it: the index of its line in them and
// its name.
struct MemberPlace {
  std::size_t Line = 0;
  std::string_view Name;
};

// The documentation of each of Members (empty for none), from Lines, a
// type's lines from its opening one on. A member's is the comment on its
// line after its name, or else a ///< or /**< alone on the line below,
// with the lines below that go on with it (a ///< or /**< of their own,
// or a // in the same column); else one before its name that code
// follows (/* doc */ int x;); else the Doxygen comment (/** */, /*! */)
// or the // comment that ends on the line just above it, or above the
// lines of its own words there (an attribute macro, #if), that stands
// alone on its lines and tells of what follows: no ///< or /**<, no code
// before it; a run of // lines is one comment. A plain /* */ above
// members titles a group of them, and is no one's. Never from the opening line or above. Comment
// marks dropped (/**, */, ///<, a leading *), a paragraph's lines joined by a blank, paragraphs by
// an empty line, a line that starts a list item or a command (-, 1., @note) on a line of its own; a
// group's @{ or @} alone is none.
std::vector<std::string> MemberDocs(const std::vector<std::string_view>& Lines,
                                    const std::vector<MemberPlace>& Members);

#endif  // TALVEN_MEMBERDOCS_H_
