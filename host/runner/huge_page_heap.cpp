#include "huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

void startOnceMoreWithHugePageHeap(char** argv)
{
    if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) return;
    if (::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // The command could not start again: it runs on as it is, the tunable unused.
}
