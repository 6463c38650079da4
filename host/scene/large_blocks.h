#pragma once
// Large vectors that are filled once, front to back, right after they are reserved (a loaded
// mesh's lists, the normals made for it): huge pages spare most of their page faults, which cost
// more than filling them. Only advice to the kernel; the contents are as with reserve alone.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

template <typename T>
void reserveLarge(std::vector<T>& list, std::size_t count)
{
    list.reserve(count);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kPage = 4096, kHugePage = 2u << 20;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(list.data()) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(list.data() + list.capacity()) & ~(kPage - 1);
    if (end > start && end - start >= 2 * kHugePage) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

}  // namespace host
