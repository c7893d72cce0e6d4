// Text as UTF-8 for the formats that need it. A source from DOS or Latin-1
// days holds bytes that are no UTF-8; such a line is read as Windows-1252,
// which covers Latin-1 and the DOS-era quotes and dashes. A valid line
// passes as it is.
#ifndef TALVEN_ENCODING_H_
#define TALVEN_ENCODING_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Whether Text is well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view Text);

// Text less an incomplete UTF-8 character at its end, where that is all
// that keeps it from being valid UTF-8 (a text cut to a length); else Text.
std::string_view WithoutCutCharacter(std::string_view Text);

// Line as UTF-8: Line itself when it is valid, else its Windows-1252
// reading, made in Scratch.
std::string_view AsUtf8(std::string_view Line, std::string& Scratch);

// Lines separated by LF as UTF-8, each read on its own as AsUtf8 reads
// one: one Windows-1252 line leaves the others, and a mark added in UTF-8
// (a cut body's last line, U+2026), as they are.
std::string_view LinesAsUtf8(std::string_view Text, std::string& Scratch);

// The code point of the UTF-8 sequence that starts Text (which must be
// valid and not empty), and its length in bytes.
struct CodePoint {
  std::uint32_t Value;
  std::size_t Length;
};
CodePoint FirstCodePoint(std::string_view Text);

// Text, UTF-8, in Windows-1252, made in Out: false, with Out unfinished,
// where a character of it has no place there.
bool ToWindows1252(std::string_view Text, std::string& Out);

// Whether UTF-8 Text starts with one of the explicit bidi controls, which
// reorder what follows them up to the end of a paragraph: the embeddings
// and overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069),
// three bytes each.
bool StartsWithBidiControl(std::string_view Text);

// Appends the UTF-8 form of Value.
void AppendCodePoint(std::string& Out, std::uint32_t Value);

// What the HTML, Markdown and JSON reports show of a character of UTF-8
// text, whatever the text (a text's line, a declaration, a title, a file
// name). Each format adds only its own syntax's escaping, and its own use
// of tab, LF, CR and form feed: the line and page breaks it has, a JSON
// escape, a CR dropped.
//
// The length in bytes of the character at Text[At] that no report shows as
// it is but as U+FFFD, else 0: a control other than tab, LF, CR and form
// feed (which cannot stand in HTML or would move a terminal's cursor), DEL,
// a C1 control (U+0080 to U+009F), and an explicit bidi control, which
// would reorder what follows it.
std::size_t ReplacedLength(std::string_view Text, std::size_t At);

// Whether a character ReplacedLength replaces can start with Byte: a
// quick test before asking it.
constexpr bool MayStartReplaced(unsigned char Byte) {
  return Byte < 0x20 || Byte == 0x7F || Byte == 0xC2 || Byte == 0xE2;
}

// U+FFFD, what the reports show for a character they cannot show.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
inline void AppendReplacement(std::string& Out) { Out.append(kReplacementCharacter); }

// At, or where the character that Text[At] is a continuation byte of
// starts; Text.size() for At past the end.
std::size_t CharacterStart(std::string_view Text, std::size_t At);

// The first piece of Rest, at most Most bytes, cut between characters
// where one starts within Most (else Most bytes), taken off Rest: a long
// line is escaped and written piece by piece with no character cut.
std::string_view TakePiece(std::string_view& Rest, std::size_t Most);

// Whether c can stand in a C identifier: an ASCII letter, digit or '_'.
// A table: the HTML asks it of every byte of every text.
inline constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c) {
    Table[static_cast<std::size_t>(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return Table;
}();
constexpr bool IsWordByte(char c) { return kWordBytes[static_cast<unsigned char>(c)]; }

// The line feeds in Text, eight bytes at a time.
std::size_t CountLineFeeds(std::string_view Text);

// Appends Byte as two hex digits, capitals unless Lower.
void AppendHexByte(std::string& Out, unsigned char Byte, bool Lower = false);

#endif  // TALVEN_ENCODING_H_
