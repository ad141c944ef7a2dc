#include <sys/mman.h>

#include <cstdint>

#include "runtime/common/os.h"

// Huge pages back only whole, aligned 2 MiB stretches of a mapping.
static constexpr size_t kHugePage = 2u << 20;

static size_t whole_huge_pages(size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }

void* os_map_zeroed(size_t size, bool huge_pages) {
    if (size == 0) return nullptr;
    size = whole_huge_pages(size);
    if (!huge_pages) {
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        // Where huge pages are on for every block, one write would still
        // have the kernel clear 2 MiB.
        madvise(mapped, size, MADV_NOHUGEPAGE);
        return mapped;
    }
    size_t span = size + kHugePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    uintptr_t start = (uintptr_t)mapped, aligned = (start + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (start + span > aligned + size) munmap((void*)(aligned + size), start + span - (aligned + size));
    // Only advice: where huge pages are off the block still works, one
    // fault per small page.
    madvise((void*)aligned, size, MADV_HUGEPAGE);
    return (void*)aligned;
}

void os_unmap(void* block, size_t size) {
    if (block && size) munmap(block, whole_huge_pages(size));
}
