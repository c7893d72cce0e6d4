#include "order.h"

#include <algorithm>
#include <cstring>

#include "encoding.h"
#include "megasort.h"

const KindTexts kKinds[3] = {
    {kDataRecord, "Data Descriptions", "Global Data Description Report", "data", "data", 'd',
     false},
    {kFunctionRecord, "Function Descriptions", "Function Description Report", "function",
     "functions", 'f', false},
    {kModuleRecord, "Module Descriptions", "Module Description Report", "module", "modules", 'm',
     true},
};

const KindTexts& TextsOf(char RecType) {
  for (const KindTexts& Kind : kKinds) {
    if (Kind.RecType == RecType) return Kind;
  }
  return kKinds[0];  // the scanner makes no other kind
}

// Both sorts are stable, so sorting by title and then by kind gives all
// three keys. The sort reads every key once for each of its bytes, so it is
// given copies side by side rather than the keys in their entries, hundreds
// of bytes apart.
std::vector<std::uint32_t> ReportOrder(const std::vector<GlossaryEntry>& Glossary) {
  std::size_t Count = Glossary.size();
  // Past the longest title every key byte is zero and changes no order.
  std::size_t KeyLength = 0;
  for (const GlossaryEntry& Entry : Glossary)
    KeyLength = std::max(KeyLength, std::strlen(Entry.Title));
  std::vector<char> Titles(Count * KeyLength);
  std::vector<const char*> PtrArray(Count);
  std::vector<std::uint32_t> RecNums(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    char* Key = Titles.data() + i * KeyLength;
    std::memcpy(Key, Glossary[i].Title, KeyLength);
    PtrArray[i] = Key;
    RecNums[i] = static_cast<std::uint32_t>(i);
  }
  Megasort(PtrArray.data(), RecNums.data(), KeyLength, Count);
  std::vector<char> Kinds(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    Kinds[i] = Glossary[RecNums[i]].RecType;
    PtrArray[i] = &Kinds[i];
  }
  Megasort(PtrArray.data(), RecNums.data(), 1, Count);
  return RecNums;
}

std::string_view ShortFileName(std::string_view FileName) {
  std::size_t Separator = FileName.find_last_of(":\\");
  return Separator == std::string_view::npos ? FileName : FileName.substr(Separator + 1);
}

std::string_view DisplayTitle(const GlossaryEntry& Entry) {
  std::string_view Title = Entry.Title;
  return Title.size() == kTitleKeyLength ? WithoutCutCharacter(Title) : Title;
}
