/*
 * Both counts are asked of the system afresh at each call, and a failed query leads to a fallback,
 * not an error.
 */
#include "runlimits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

std::size_t ProcessorsAllowed() {
  cpu_set_t Allowed;
  // Fails where the kernel's mask is larger than cpu_set_t; the online count then serves.
  if (sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 && CPU_COUNT(&Allowed) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&Allowed));
  }
  long Online = sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<std::size_t>(Online) : 1;
}

long DescriptorsFree() {
  struct rlimit Limit;
  if (getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
  const long Most = static_cast<long>(std::min<rlim_t>(Limit.rlim_cur, 1 << 20));
  long Open = 0;
  if (DIR* Folder = opendir("/proc/self/fd")) {
    while (const dirent* Entry = readdir(Folder)) Open += Entry->d_name[0] != '.';
    closedir(Folder);
    --Open;  // the folder's own
  } else {
    // F_GETFD fails on a closed number; descriptors from 4096 up go uncounted.
    for (int Fd = 0; Fd < std::min(Most, 4096L); ++Fd) Open += fcntl(Fd, F_GETFD) >= 0;
  }
  // A limit of 1024 with 0 to 2 open gives 1021; negative if the limit was lowered beneath what is
  // open.
  return Most - Open;
}
