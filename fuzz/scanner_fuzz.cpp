// Source bytes -> glossary.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "message.h"
#include "scanner.h"
#include "textstore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::vector<std::string> Names = {ScratchPath("source")};
  WriteScratch(Names[0], Data, Size);
  ForgetStoredTexts();  // the texts of the inputs before are read no more
  ForgetRunMessages();
  GlossaryObject Result = Process(1, Names);
  if (Result.GlossaryCount != Result.Glossary.size()) std::abort();
  std::size_t TextsEnd = 0;  // texts follow one another in the store, in order
  for (const GlossaryEntry& Entry : Result.Glossary) {
    if (Entry.TextStart < TextsEnd || Entry.TextSize > StoredSize() - Entry.TextStart) std::abort();
    TextsEnd = Entry.TextStart + Entry.TextSize;
    bool KnownKind = Entry.RecType == kDataRecord || Entry.RecType == kFunctionRecord ||
                     Entry.RecType == kModuleRecord;
    std::size_t TitleLength = strnlen(Entry.Title, kTitleSize);
    if (!KnownKind || TitleLength == 0 || TitleLength > kTitleKeyLength) std::abort();
    for (std::size_t i = TitleLength; i < kTitleSize; ++i) {
      if (Entry.Title[i] != 0) std::abort();  // the sort relies on the zero fill
    }
    // Every text line ends in a NUL, and nothing follows the last.
    std::string_view Text = StoredBytes(Entry.TextStart, Entry.TextSize);
    std::size_t Ends = static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\0'));
    bool Closed = Text.empty() || Text.back() == '\0';
    if (Ends != Entry.TextLines || !Closed || Entry.FileName != Names[0]) std::abort();
  }
  return 0;
}
