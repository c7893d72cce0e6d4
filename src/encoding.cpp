/*
 * Checks whether bytes are well-formed UTF-8 and converts between UTF-8 and Windows-1252 when a
 * text or a format needs it. Validation comes first: the conversions to UTF-8 return the input
 * untouched when it passes, and only otherwise build a new string in the caller's scratch buffer
 * through the high-byte table. The way back searches the same table in reverse. Decoding a code
 * point does no checking of its own, so it relies on text already found valid. The rest finds
 * character boundaries, characters that reports replace, and line feeds.
 */
#include "encoding.h"

#include <algorithm>
#include <cstring>

namespace {

// Windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined read as
// the C1 controls of the same value, as browsers read them.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

// The length of the valid sequence at Text[At], or 0.
std::size_t SequenceLength(std::string_view Text, std::size_t At) {
  // Byte checks no bounds: At must be inside Text, and each later byte is read only once Left has
  // shown that it is there.
  auto Byte = [&](std::size_t k) { return static_cast<unsigned char>(Text[At + k]); };
  unsigned char Lead = Byte(0);
  std::size_t Left = Text.size() - At;
  if (Lead < 0x80) return 1;
  if (Lead < 0xC2) return 0;  // a continuation byte, or an overlong two-byte lead
  if (Lead < 0xE0) return Left >= 2 && IsContinuation(Byte(1)) ? 2 : 0;
  if (Lead < 0xF0) {
    if (Left < 3 || !IsContinuation(Byte(1)) || !IsContinuation(Byte(2))) return 0;
    // E0 9F BF would decode to 0x7FF, which two bytes already hold.
    if (Lead == 0xE0 && Byte(1) < 0xA0) return 0;   // overlong
    if (Lead == 0xED && Byte(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (Lead < 0xF5) {
    if (Left < 4 || !IsContinuation(Byte(1)) || !IsContinuation(Byte(2)) ||
        !IsContinuation(Byte(3)))
      return 0;
    if (Lead == 0xF0 && Byte(1) < 0x90) return 0;   // overlong
    if (Lead == 0xF4 && Byte(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  // A lead of 0xF5 would begin at 0x140000, past the last code point.
  return 0;
}

}  // namespace

// Steps back over at most three continuation bytes to the last lead byte, then compares the length
// it calls for with what is there. For "a" E2 80 the lead is at 1 and needs 3 bytes but has 2, so
// "a" is kept.
std::string_view WithoutCutCharacter(std::string_view Text) {
  if (IsValidUtf8(Text)) return Text;
  std::size_t Lead = Text.size();
  while (Lead > 0 && Text.size() - Lead < 3 &&
         IsContinuation(static_cast<unsigned char>(Text[Lead - 1])))
    --Lead;
  if (Lead == 0) return Text;
  --Lead;
  auto Byte = static_cast<unsigned char>(Text[Lead]);
  const std::size_t Needs = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC2 ? 2 : 0;
  if (Needs <= Text.size() - Lead) return Text;  // complete, or no lead byte
  std::string_view Kept = Text.substr(0, Lead);
  // Other invalid bytes earlier on mean the cut was not the only trouble, so the text comes back
  // whole.
  return IsValidUtf8(Kept) ? Kept : Text;
}

bool IsValidUtf8(std::string_view Text) {
  std::size_t At = 0;
  while (At < Text.size()) {
    // Most text is ASCII: eight bytes at a time while it is.
    while (At + 8 <= Text.size()) {
      std::uint64_t Word;
      std::memcpy(&Word, Text.data() + At, 8);
      if (Word & 0x8080808080808080ull) break;
      At += 8;
    }
    // The eight-byte loop can end exactly at the end, where SequenceLength would have no byte to
    // read.
    if (At == Text.size()) break;
    std::size_t Length = SequenceLength(Text, At);
    if (Length == 0) return false;
    At += Length;
  }
  return true;
}

void AppendCodePoint(std::string& Out, std::uint32_t Value) {
  auto Put = [&](std::uint32_t Byte) { Out.push_back(static_cast<char>(Byte)); };
  if (Value < 0x80) {
    Put(Value);
  } else if (Value < 0x800) {
    Put(0xC0 | (Value >> 6));
    Put(0x80 | (Value & 0x3F));
  } else if (Value < 0x10000) {
    Put(0xE0 | (Value >> 12));
    Put(0x80 | ((Value >> 6) & 0x3F));
    Put(0x80 | (Value & 0x3F));
  } else {
    Put(0xF0 | (Value >> 18));
    Put(0x80 | ((Value >> 12) & 0x3F));
    Put(0x80 | ((Value >> 6) & 0x3F));
    Put(0x80 | (Value & 0x3F));
  }
}

// One invalid byte makes the whole line read as Windows-1252, its valid sequences included. The
// result views Line or Scratch, so it lasts only as long as the one it views stays unchanged. Byte
// 0x93 takes table entry 19, U+201C.
std::string_view AsUtf8(std::string_view Line, std::string& Scratch) {
  if (IsValidUtf8(Line)) return Line;
  Scratch.clear();
  for (char Byte : Line) {
    auto Value = static_cast<unsigned char>(Byte);
    if (Value < 0x80) {
      Scratch.push_back(Byte);
    } else {
      AppendCodePoint(Scratch, Value < 0xA0 ? kHighControls[Value - 0x80] : Value);
    }
  }
  return Scratch;
}

std::string_view LinesAsUtf8(std::string_view Text, std::string& Scratch) {
  if (IsValidUtf8(Text)) return Text;
  Scratch.clear();
  std::string Line;
  // Start may equal the size, so a text that ends in a line feed gets a last empty line and keeps
  // that line feed.
  for (std::size_t Start = 0; Start <= Text.size();) {
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    if (Start > 0) Scratch.push_back('\n');
    Scratch.append(AsUtf8(Text.substr(Start, End - Start), Line));
    Start = End + 1;
  }
  return Scratch;
}

// Text must be valid UTF-8, since FirstCodePoint reads as many bytes as the lead calls for.
bool ToWindows1252(std::string_view Text, std::string& Out) {
  Out.clear();
  for (std::size_t At = 0; At < Text.size();) {
    auto Lead = static_cast<unsigned char>(Text[At]);
    if (Lead < 0x80) {
      Out.push_back(Text[At++]);
      continue;
    }
    CodePoint Char = FirstCodePoint(Text.substr(At));
    At += Char.Length;
    if (Char.Value >= 0xA0 && Char.Value <= 0xFF) {
      Out.push_back(static_cast<char>(Char.Value));
      continue;
    }
    const std::uint16_t* Found = std::find(kHighControls, kHighControls + 32, Char.Value);
    // The five C1 controls stand for themselves only in the table.
    if (Found == kHighControls + 32 || Char.Value < 0x100) return false;
    // The table index is the byte's offset from 0x80: U+201C is entry 19, so it becomes 0x93.
    Out.push_back(static_cast<char>(0x80 + (Found - kHighControls)));
  }
  return true;
}

CodePoint FirstCodePoint(std::string_view Text) {
  auto Byte = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(Text[k]));
  };
  std::uint32_t Lead = Byte(0);
  if (Lead < 0x80) return {Lead, 1};
  if (Lead < 0xE0) return {((Lead & 0x1F) << 6) | (Byte(1) & 0x3F), 2};
  if (Lead < 0xF0) return {((Lead & 0x0F) << 12) | ((Byte(1) & 0x3F) << 6) | (Byte(2) & 0x3F), 3};
  return {
      ((Lead & 0x07) << 18) | ((Byte(1) & 0x3F) << 12) | ((Byte(2) & 0x3F) << 6) | (Byte(3) & 0x3F),
      4};
}

bool StartsWithBidiControl(std::string_view Text) {
  if (Text.size() < 3 || static_cast<unsigned char>(Text[0]) != 0xE2) return false;
  auto Second = static_cast<unsigned char>(Text[1]), Third = static_cast<unsigned char>(Text[2]);
  return (Second == 0x80 && Third >= 0xAA && Third <= 0xAE) ||
         (Second == 0x81 && Third >= 0xA6 && Third <= 0xA9);
}

std::size_t ReplacedLength(std::string_view Text, std::size_t At) {
  const auto Byte = static_cast<unsigned char>(Text[At]);
  if (Byte < 0x20) return Byte == '\t' || Byte == '\n' || Byte == '\r' || Byte == '\f' ? 0 : 1;
  if (Byte == 0x7F) return 1;
  // U+0080 to U+009F are C2 80 to C2 9F.
  if (Byte == 0xC2)
    return At + 1 < Text.size() && static_cast<unsigned char>(Text[At + 1]) < 0xA0 ? 2 : 0;
  return StartsWithBidiControl(Text.substr(At)) ? 3 : 0;
}

std::size_t CountLineFeeds(std::string_view Text) {
  constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0AULL;
  // Adding 0x7F to the low seven bits gives at most 0xFE, so no carry reaches the next byte and
  // each is tested alone.
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t Count = 0, At = 0;
  for (; At + 8 <= Text.size(); At += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Text.data() + At, 8);
    Word ^= kFeeds;  // a line feed is a zero byte now
    // The high bit of each byte that is zero, and of no other, as a 1 in
    // its byte; the multiply sums the bytes into the top one.
    const std::uint64_t Zero = ~(((Word & kLow7) + kLow7) | Word | kLow7) >> 7;
    // Eight bytes add at most 8, so the sum fits the top byte.
    Count += static_cast<std::size_t>((Zero * 0x0101010101010101ULL) >> 56);
  }
  for (; At < Text.size(); ++At) Count += Text[At] == '\n';
  return Count;
}

std::size_t CharacterStart(std::string_view Text, std::size_t At) {
  if (At >= Text.size()) return Text.size();
  while (At > 0 && IsContinuation(static_cast<unsigned char>(Text[At]))) --At;
  return At;
}

std::string_view TakePiece(std::string_view& Rest, std::size_t Most) {
  // Where all of Rest fits, this is its full size. For "a" E2 82 AC and Most 3, it backs up from
  // AC to E2 and takes "a" alone.
  std::size_t Size = CharacterStart(Rest, std::min(Rest.size(), Most));
  // Without this, a character longer than Most would give an empty piece and a caller's loop would
  // not advance; Most must still be above 0.
  if (Size == 0) Size = std::min(Rest.size(), Most);  // no character starts within Most
  std::string_view Piece = Rest.substr(0, Size);
  Rest.remove_prefix(Size);
  return Piece;
}

void AppendHexByte(std::string& Out, unsigned char Byte, bool Lower) {
  const char* Digits = Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  Out.push_back(Digits[Byte >> 4]);
  Out.push_back(Digits[Byte & 15]);
}
