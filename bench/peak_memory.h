// The resident-set peak of this process so far, for the benchmarks that measure memory in a
// process of their own.
#pragma once

#include <sys/resource.h>

namespace tarnwick_bench {

// In kilobytes, as getrusage reports it on Linux.
inline long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace tarnwick_bench
