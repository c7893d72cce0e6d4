// The glossary: one entry per documentation block, in the order found.
#ifndef TALVEN_GLOSSARY_H_
#define TALVEN_GLOSSARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Record kinds. Their byte values give the report order: data, functions,
// modules.
constexpr char kDataRecord = 'D';
constexpr char kFunctionRecord = 'F';
constexpr char kModuleRecord = 'M';

constexpr std::size_t kTitleSize = 101;  // at most 100 characters and a NUL
constexpr std::size_t kTitleKeyLength = 100;
constexpr std::size_t kMaxGlossaryEntries = 10000;

struct GlossaryEntry {
  char RecType = 0;
  // The source file name exactly as the list file gave it.
  std::string FileName;
  // Zero-filled past its NUL: the sort compares all 100 key bytes, and the
  // zero fill makes that the plain byte order, a prefix sorting first.
  char Title[kTitleSize] = {};
  // The page on which the entry's head line starts; 0 until the counting
  // pass records it.
  std::int64_t PageNumber = 0;
  // The number of lines in Text.
  std::size_t TextLines = 0;
  // The block's text lines in file order, without their line ends.
  std::vector<std::string> Text;
};

struct GlossaryObject {
  std::size_t GlossaryCount = 0;
  // The entries in discovery order: list order of the files, then line
  // order. Never reordered; the report sorts references to them.
  std::vector<GlossaryEntry> Glossary;
};

#endif  // TALVEN_GLOSSARY_H_
