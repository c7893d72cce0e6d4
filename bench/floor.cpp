// The floor a talven run is measured against: the least any program must do
// to read the same sources and replace a report of the same size durably.
// It reads every file of a list with large reads, counts their line feeds,
// and writes BYTES bytes to a new file beside OUTFILE, syncs it and renames
// it over OUTFILE, as a replace that a power cut cannot leave half done
// must.
//
// floor LISTFILE OUTFILE BYTES
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kReadSize = 1 << 20;

// Line feeds in Size bytes: one compare and one subtraction per 16 bytes,
// added up in byte lanes that are emptied before they can wrap.
long long Count(const char* Data, std::size_t Size) {
  long long Total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i Lf = _mm_set1_epi8('\n');
  while (i + 16 <= Size) {
    __m128i Lanes = _mm_setzero_si128();
    for (int Step = 0; Step < 255 && i + 16 <= Size; ++Step, i += 16) {
      __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
      Lanes = _mm_sub_epi8(Lanes, _mm_cmpeq_epi8(Bytes, Lf));
    }
    __m128i Sums = _mm_sad_epu8(Lanes, _mm_setzero_si128());
    Total += _mm_cvtsi128_si32(Sums) + _mm_extract_epi16(Sums, 4);
  }
#endif
  return Total + std::count(Data + i, Data + Size, '\n');
}

long long CountLineFeeds(const char* Name, char* Buffer) {
  int Fd = open(Name, O_RDONLY);
  if (Fd < 0) {
    std::perror(Name);
    std::exit(1);
  }
  long long Count = 0;
  for (ssize_t Got; (Got = read(Fd, Buffer, kReadSize)) > 0;) {
    Count += ::Count(Buffer, static_cast<std::size_t>(Got));
  }
  close(Fd);
  return Count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor LISTFILE OUTFILE BYTES\n");
    return 2;
  }
  // On a page: the kernel copies into a buffer that starts a few bytes past
  // one several times slower.
  std::unique_ptr<char, decltype(&std::free)> Buffer(
      static_cast<char*>(std::aligned_alloc(4096, kReadSize)), &std::free);
  std::ifstream List(argv[1]);
  long long LineFeeds = 0;
  for (std::string Name; std::getline(List, Name);) {
    if (!Name.empty() && Name.back() == '\r') Name.pop_back();
    if (Name.size() >= 2) LineFeeds += CountLineFeeds(Name.c_str(), Buffer.get());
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
