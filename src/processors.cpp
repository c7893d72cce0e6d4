/*
 * Counts processors from the affinity mask, then sysconf, then as one, so callers never get zero.
 */
#include "processors.h"

#include <sched.h>
#include <unistd.h>

std::size_t ProcessorsAllowed() {
  cpu_set_t Allowed;
  if (sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 && CPU_COUNT(&Allowed) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&Allowed));
  }
  // Reached, for one, where the kernel's mask is wider than cpu_set_t, which fails the call with
  // EINVAL.
  long Online = sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<std::size_t>(Online) : 1;
}
