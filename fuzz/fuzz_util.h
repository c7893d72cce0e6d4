// Shared by the fuzz targets: a scratch file for each input, and messages
// kept off the terminal.
#ifndef TALVEN_FUZZ_FUZZ_UTIL_H_
#define TALVEN_FUZZ_FUZZ_UTIL_H_

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The program's messages go to standard output; libFuzzer reports on
// standard error, so standard output can go to /dev/null.
inline void SilenceStandardOutput() {
  int Null = open("/dev/null", O_WRONLY);
  dup2(Null, STDOUT_FILENO);
  close(Null);
}

// Scratch files of this process's own, removed when it ends.
inline std::vector<std::string>& ScratchFiles() {
  static std::vector<std::string> Files;
  return Files;
}

inline void RemoveScratchFiles() {
  for (const std::string& Path : ScratchFiles()) unlink(Path.c_str());
}

// The scratch file named Tag, rewritten with every input.
inline std::string ScratchPath(const char* Tag) {
  const char* Dir = std::getenv("TMPDIR");
  std::string Path =
      std::string(Dir ? Dir : "/tmp") + "/talven-fuzz-" + Tag + "-" + std::to_string(getpid());
  if (std::find(ScratchFiles().begin(), ScratchFiles().end(), Path) == ScratchFiles().end()) {
    if (ScratchFiles().empty()) std::atexit(RemoveScratchFiles);
    ScratchFiles().push_back(Path);
  }
  return Path;
}

inline void WriteScratch(const std::string& Path, const std::uint8_t* Data, std::size_t Size) {
  FILE* File = std::fopen(Path.c_str(), "wb");
  if (!File) std::abort();
  if (Size > 0 && std::fwrite(Data, 1, Size, File) != Size) std::abort();
  std::fclose(File);
}

// The input as a list of 1 to 4 sources, its bytes cut into parts of
// about one size, so that the sources are read ahead by several threads
// and handed on in turn.
inline std::vector<std::string> WriteScratchSources(const std::uint8_t* Data, std::size_t Size) {
  static const char* const Tags[] = {"source", "source1", "source2", "source3"};
  const std::size_t Count = 1 + Size % 4;
  std::vector<std::string> Names;
  for (std::size_t i = 0; i < Count; ++i) {
    const std::size_t From = Size * i / Count, To = Size * (i + 1) / Count;
    Names.push_back(ScratchPath(Tags[i]));
    WriteScratch(Names.back(), Data + From, To - From);
  }
  return Names;
}

// TALVEN_THREADS as given, else 4: the sources are read ahead by workers,
// however many processors the fuzzing process may use.
inline void ReadAheadWithWorkers() { setenv("TALVEN_THREADS", "4", 0); }

#endif  // TALVEN_FUZZ_FUZZ_UTIL_H_
