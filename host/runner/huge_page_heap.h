#pragma once

// The runner's process asks glibc's allocator for transparent huge pages for its heap.
//
// A large scene lives in memory that is touched for the first time while the file is loaded and
// the meshes are prepared, and on machines where the kernel's fault on each fresh 4 KiB page is
// costly (virtual machines) those faults are about half of a whole export's time. glibc takes
// the wish only through its tunable `glibc.malloc.hugetlb`, read when the process starts, so the
// command starts itself once more with it set. Nothing the command writes depends on it.
//
// The same start turns off the allocator's fast bins (`glibc.malloc.mxfast=0`): a scene of
// thousands of meshes makes and frees hundreds of thousands of small records (host nodes, mesh
// parts, the document's members), and with fast bins every larger request swept all the freed
// ones together again (a tenth of such an export). The per-thread caches still serve small sizes.
//
// Left alone: a GLIBC_TUNABLES the user set (their choice stands, and the second start sees its
// own setting), and a run under valgrind (its tool would not follow the new start). Started
// through the dynamic loader, the command starts the loader again with its whole command line.
inline constexpr const char* kHeapTunables = "glibc.malloc.hugetlb=1:glibc.malloc.mxfast=0";

void startOnceMoreWithHugePageHeap(char** argv);
