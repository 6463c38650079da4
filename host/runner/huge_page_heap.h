#pragma once

// The runner's process asks glibc's allocator for transparent huge pages for its heap.
//
// A large scene lives in memory that is touched for the first time while the file is loaded and
// the meshes are prepared, and on machines where the kernel's fault on each fresh 4 KiB page is
// costly (virtual machines) those faults are about half of a whole export's time. glibc takes
// the wish only through its tunable `glibc.malloc.hugetlb`, read when the process starts, so the
// command starts itself once more with it set. Nothing the command writes depends on it.
//
// Left alone: a GLIBC_TUNABLES the user set (their choice stands, and the second start sees its
// own setting), and a run under valgrind (its tool would not follow the new start). Started
// through the dynamic loader, the command starts the loader again with its whole command line.
void startOnceMoreWithHugePageHeap(char** argv);
