// List file bytes -> names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "listfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // More names than the limit end the process, which is tested end to end.
  if (std::count(Data, Data + Size, '\n') >= static_cast<long>(kMaxFileNames)) return -1;
  static const std::string Path = ScratchPath("list");
  WriteScratch(Path, Data, Size);
  std::vector<std::string> Names;
  std::size_t Count = Initialize(Path.c_str(), Names);
  if (Count != Names.size()) std::abort();
  for (const std::string& Name : Names) {
    // A name is at least 2 characters and holds no CR, LF or NUL.
    if (Name.size() < 2 || Name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
