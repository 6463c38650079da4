// How much the resident set's peak grows while a piece of work runs in a child process of its
// own: the peak of the test program so far does not hide it, and what the work leaves behind
// goes with the child.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace tarnwick_test {

// The resident set now, in bytes.
inline long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The peak's growth in bytes above the resident set the child has once `prepare` has run (in
// the child too); -1 when the child could not be made or `work` answered false.
inline long long childPeakGrowth(const std::function<void()>& prepare, const std::function<bool()>& work) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (child == 0) {
        close(ends[0]);
        prepare();
        const long long before = residentBytes();
        long long growth = -1;
        if (work()) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            growth = usage.ru_maxrss * 1024LL - before;
        }
        const bool written = write(ends[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    long long growth = -1;
    if (read(ends[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return growth;
}

inline long long childPeakGrowth(const std::function<bool()>& work) {
    return childPeakGrowth([] {}, work);
}

}  // namespace tarnwick_test
