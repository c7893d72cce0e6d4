#include "runlimits.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

// A process pinned to one processor (taskset -c 0) counts one, whatever
// the machine has.
TEST(RunLimitsTest, CountsTheAffinityMask) {
  EXPECT_GE(ProcessorsAllowed(), 1u);
  EXPECT_EXIT(
      {
        cpu_set_t One;
        CPU_ZERO(&One);
        CPU_SET(0, &One);
        if (sched_setaffinity(0, sizeof One, &One) != 0) _exit(2);
        _exit(ProcessorsAllowed() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
