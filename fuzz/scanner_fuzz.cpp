// Source bytes -> glossary, read as 1 to 4 sources by one thread and by
// several: the two glossaries, texts and messages are one.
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
  ReadAheadWithWorkers();
  return 0;
}

namespace {

// All the scan made: each entry with its texts, then each message.
std::string Described(const GlossaryObject& Result) {
  std::string Out;
  for (const GlossaryEntry& Entry : Result.Glossary) {
    Out += std::string(1, Entry.RecType) + Entry.Title + '\n' + Entry.FileName + '\n' +
           std::to_string(Entry.LineNumber) + ' ' + std::to_string(Entry.TextLines) + ' ' +
           Entry.FormFeedLines + '\n';
    Out += StoredBytes(Entry.TextStart, Entry.TextSize);
  }
  for (const RunMessage& Message : RunMessages()) {
    Out += std::string(Message.Text) + Message.FileName + std::to_string(Message.LineNumber) + ' ' +
           std::to_string(Message.BlockLine) + Message.SourceLine + '\n';
  }
  return Out;
}

std::string ScannedBy(const char* Threads, const std::vector<std::string>& Names) {
  const std::string Given = std::getenv("TALVEN_THREADS");
  setenv("TALVEN_THREADS", Threads, 1);
  ForgetStoredTexts();
  ForgetRunMessages();
  const std::string Out = Described(Process(Names.size(), Names));
  setenv("TALVEN_THREADS", Given.c_str(), 1);
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::vector<std::string> Names = WriteScratchSources(Data, Size);
  const std::string AsOne = ScannedBy("1", Names);
  ForgetStoredTexts();  // the texts of the inputs before are read no more
  ForgetRunMessages();
  GlossaryObject Result = Process(Names.size(), Names);
  if (Described(Result) != AsOne) std::abort();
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
    const bool Listed = std::find(Names.begin(), Names.end(), Entry.FileName) != Names.end();
    if (Ends != Entry.TextLines || !Closed || !Listed) std::abort();
  }
  return 0;
}
