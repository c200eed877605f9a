#include "reports/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace reports::large {

namespace {
void preferHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);  // only advice: without it the room works the same in small pages
#endif
}
}  // namespace

void* allocate(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    preferHugePages(block, bytes);
    return block;
}

void* resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (!block) return allocate(newBytes);
    // The pages already written move with the mapping: nothing is copied.
    void* moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return nullptr;
    preferHugePages(moved, newBytes);
    return moved;
}

void release(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes == 0 ? 1 : bytes);
}

void discard(void* block, std::size_t bytes) {
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t whole = bytes / page * page;  // the block starts on a page
    if (block && whole > 0) madvise(block, whole, MADV_DONTNEED);
}

}  // namespace reports::large
