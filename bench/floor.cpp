// The floor a talven run is measured against: the least any program must do
// to read the same sources and replace a report of the same size durably.
// It reads every file of a list with large reads, counts their line feeds,
// and writes BYTES bytes to a new file beside OUTFILE, syncs it and renames
// it over OUTFILE, as a replace that a power cut cannot leave half done
// must. The line feeds are counted as fast as the processor can (COUNT
// "best", the default), or with the count COUNT names.
//
// floor LISTFILE OUTFILE BYTES [COUNT]
// floor --counts      (the counts this processor runs, the best first)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "linefeeds.h"

namespace {

constexpr std::size_t kReadSize = 1 << 20;

long long CountFile(const char* Name, char* Buffer, LineFeedCount Count) {
  int Fd = open(Name, O_RDONLY);
  if (Fd < 0) {
    std::perror(Name);
    std::exit(1);
  }
  long long Total = 0;
  ssize_t Got;
  while ((Got = read(Fd, Buffer, kReadSize)) > 0) {
    Total += Count(Buffer, static_cast<std::size_t>(Got));
  }
  // A file not read to its end would make the floor look faster than it is.
  if (Got < 0) {
    std::perror(Name);
    std::exit(1);
  }
  close(Fd);
  return Total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--counts") {
    std::printf("%s\n", std::string(LineFeedCountNames()).c_str());
    return 0;
  }
  LineFeedCount Count = argc == 5 ? FindLineFeedCount(argv[4]) : FindLineFeedCount("best");
  if ((argc != 4 && argc != 5) || Count == nullptr) {
    std::fprintf(stderr, "usage: floor LISTFILE OUTFILE BYTES [%s]\n",
                 std::string(LineFeedCountNames()).c_str());
    return 2;
  }
  // On a page: the kernel copies into a buffer that starts a few bytes past
  // one several times slower.
  std::unique_ptr<char, decltype(&std::free)> Buffer(
      static_cast<char*>(std::aligned_alloc(4096, kReadSize)), &std::free);
  std::ifstream List(argv[1]);
  if (!List) {
    std::perror(argv[1]);
    return 1;
  }
  long long LineFeeds = 0;
  for (std::string Name; std::getline(List, Name);) {
    if (!Name.empty() && Name.back() == '\r') Name.pop_back();
    if (Name.size() >= 2) LineFeeds += CountFile(Name.c_str(), Buffer.get(), Count);
  }
  const std::string Temporary = std::string(argv[2]) + ".new";
  int Out = open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (Out < 0) {
    std::perror(Temporary.c_str());
    return 1;
  }
  std::fill_n(Buffer.get(), kReadSize, 'r');
  for (long long Left = std::atoll(argv[3]); Left > 0;) {
    auto Size = static_cast<std::size_t>(std::min<long long>(Left, kReadSize));
    if (write(Out, Buffer.get(), Size) != static_cast<ssize_t>(Size)) return 1;
    Left -= static_cast<long long>(Size);
  }
  // The count is printed so that no compiler drops the reading.
  std::printf("%lld\n", LineFeeds);
  if (fdatasync(Out) != 0 || close(Out) != 0) return 1;
  return std::rename(Temporary.c_str(), argv[2]) == 0 ? 0 : 1;
}
