// Text as UTF-8 for the formats that need it. A source from DOS or Latin-1
// days holds bytes that are no UTF-8; such a line is read as Windows-1252,
// which covers Latin-1 and the DOS-era quotes and dashes. A valid line
// passes as it is.
#ifndef TALVEN_ENCODING_H_
#define TALVEN_ENCODING_H_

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

#endif  // TALVEN_ENCODING_H_
