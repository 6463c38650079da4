// Runs a program as a child process and measures what it cost: the processor time it used and
// its peak resident memory (as the kernel counts them for the finished child), and the time it
// took. A child that runs past its time limit is killed, so that a test of a runaway input ends.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick_test {

struct MeasuredRun {
    int exitCode = -1;       // -1: killed by a signal, or the program could not start
    bool timedOut = false;   // killed at the time limit
    std::string output;      // standard output and standard error together
    double cpuSeconds = 0;   // user and system time
    double wallSeconds = 0;
    // Peak resident set size. The kernel counts the child from its fork, so this includes what
    // the calling program held then (a few MiB for a test program, a few hundred under the
    // address sanitizer): it overstates the command's own peak, never understates it.
    long peakKiB = 0;
};

// Runs `words` (the program first, found by path) with `environment` added to this process's
// environment ("NAME=value" entries), its output collected in `outputFile`.
inline MeasuredRun runMeasured(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                               const std::string& outputFile, double timeLimitSeconds)
{
    MeasuredRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.timedOut && elapsed > timeLimitSeconds) {
            run.timedOut = true;
            kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                     double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    std::ifstream in(outputFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

}  // namespace tarnwick_test
