#include "huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The command line the process was started with, as the kernel keeps it. Started directly it is
// the program's own argv; started through the dynamic loader ("ld-linux-x86-64.so.2 [loader
// options] PROGRAM ARGS...") it is the loader's, with the program and its arguments at its end.
std::vector<std::string> startingCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(text.substr(start, end - start));
    return words;
}

}  // namespace

void startOnceMoreWithHugePageHeap(char** argv)
{
    if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) return;

    // /proc/self/exe is the file the kernel started: the program, or the dynamic loader that
    // runs it. Started again with the whole starting command line, either one runs the same
    // program with the same arguments (and the loader with its own options). When that line
    // does not end with this program's arguments, it cannot be repeated faithfully: no restart.
    const std::vector<std::string> words = startingCommandLine();
    size_t argc = 0;
    while (argv[argc] != nullptr) ++argc;
    if (argc == 0 || words.size() < argc) return;
    const size_t programAt = words.size() - argc;
    for (size_t i = 1; i < argc; ++i)
        if (words[programAt + i] != argv[i]) return;

    std::vector<char*> again;
    for (const std::string& word : words) again.push_back(const_cast<char*>(word.c_str()));
    again.push_back(nullptr);
    if (::setenv("GLIBC_TUNABLES", kHeapTunables, 1) != 0) return;
    ::execv("/proc/self/exe", again.data());
    // The command could not start again: it runs on as it is, the tunable unused.
}
