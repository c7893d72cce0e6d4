#include "copyover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "newfile.h"

namespace {

// Copies the bytes [Start, End) of From to the same offsets of To. Returns
// 0 or the errno of what failed.
int CopyRange(int From, int To, off_t Start, off_t End, std::vector<char>& Buffer) {
  for (off_t At = Start; At < End;) {
    std::size_t Want =
        static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(Buffer.size()), End - At));
    ssize_t Got = pread(From, Buffer.data(), Want, At);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) return errno;
    if (Got == 0) return EIO;  // the new file is shorter than it was
    for (ssize_t Done = 0; Done < Got;) {
      ssize_t Put =
          pwrite(To, Buffer.data() + Done, static_cast<std::size_t>(Got - Done), At + Done);
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) return Put < 0 ? errno : EIO;
      Done += Put;
    }
    At += Got;
  }
  return 0;
}

// Makes sure of the room for Size bytes in To without changing what it
// holds. Returns 0, or the errno of a refusal; a file system that cannot
// reserve room counts as 0, and the copy's order makes sure instead.
int Reserve(int To, off_t Size) {
  if (Size == 0) return 0;
  for (;;) {
    if (fallocate(To, FALLOC_FL_KEEP_SIZE, 0, Size) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
  }
}

int Copy(int From, int To) {
  struct stat New, Old;
  if (fstat(From, &New) != 0 || fstat(To, &Old) != 0) return errno;
  std::vector<char> Buffer(1 << 20);
  // What the file grows by goes first, past its old end: where it fails
  // the old file is cut back to its length, as it was.
  int Error = Reserve(To, New.st_size);
  if (Error == 0) Error = CopyRange(From, To, Old.st_size, New.st_size, Buffer);
  if (Error != 0) {
    // The room reserved past the old end is given back too.
    if (ftruncate(To, Old.st_size) != 0) errno = 0;
    return Error;
  }
  Error = CopyRange(From, To, 0, std::min(Old.st_size, New.st_size), Buffer);
  if (Error == 0 && ftruncate(To, New.st_size) != 0) Error = errno;
  if (Error == 0 && fdatasync(To) != 0) Error = errno;
  return Error;
}

}  // namespace

int CopyOver(int From, int To) {
  HoldSignals();
  int Error = Copy(From, To);
  ReleaseSignals();
  return Error;
}
