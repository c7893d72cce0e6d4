// The processors this process may run on: its affinity mask (taskset, a
// container's share), else every processor online. The ctags processes
// and the readers ahead are as many as this at most.
#ifndef TALVEN_PROCESSORS_H_
#define TALVEN_PROCESSORS_H_

#include <cstddef>

std::size_t ProcessorsAllowed();

#endif  // TALVEN_PROCESSORS_H_
