// What the run may use: the processors it may run on, its affinity mask
// (taskset, a container's share), else every processor online; and the
// descriptors it may still open. The ctags processes and the readers ahead
// are bounded by both.
#ifndef TALVEN_RUNLIMITS_H_
#define TALVEN_RUNLIMITS_H_

#include <cstddef>

std::size_t ProcessorsAllowed();

// Its limit less those open now.
long DescriptorsFree();

#endif  // TALVEN_RUNLIMITS_H_
