// VirtualAlloc and VirtualFree over anonymous mappings. A block's bookkeeping
// lives in the page before the address handed out, so VirtualFree needs no
// table.
//
// Large blocks (a whole ROM image) start on a huge-page boundary and ask for
// transparent huge pages, which cut the page faults of filling them by a
// factor of 512. The kernel still zeroes every page on first touch, and for a
// block filled by unbuffered reads that zeroing would sit inside each read.
// Windows hands out pages it zeroed beforehand; here a thread of the block's
// own populates it (MADV_POPULATE_WRITE: zeroed pages, contents untouched),
// front to back, while the caller starts filling it, so the reads mostly find
// their pages present. VirtualFree stops and joins that thread before the
// mapping goes.

#include "platform/winapi.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr SIZE_T kHugePage = SIZE_T(2) << 20;
// Populated a step at a time, so that VirtualFree waits for one step at most.
constexpr SIZE_T kPopulateStep = kHugePage;

struct BlockHeader {
    SIZE_T mappedLength = 0;  // from the header page to the end of the block
    std::atomic<bool> stop{false};
    std::thread populator;
};

SIZE_T page_size()
{
    static const SIZE_T size = SIZE_T(sysconf(_SC_PAGESIZE));
    return size;
}

void populate(char *begin, char *end, const std::atomic<bool> *stop)
{
#ifdef MADV_POPULATE_WRITE
    for (char *at = begin; at < end && !stop->load(std::memory_order_relaxed); at += kPopulateStep) {
        // A kernel without it refuses at once; the pages then fault in on touch.
        if (madvise(at, std::min<SIZE_T>(kPopulateStep, SIZE_T(end - at)), MADV_POPULATE_WRITE) != 0)
            return;
    }
#else
    (void)begin;
    (void)end;
    (void)stop;
#endif
}

// A mapping of `length` bytes whose byte `offset` lies on a huge-page boundary.
void *map_aligned(SIZE_T length, SIZE_T offset)
{
    const SIZE_T spare = kHugePage - page_size();
    char *raw = static_cast<char *>(
        mmap(nullptr, length + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED)
        return MAP_FAILED;
    const uintptr_t at = (uintptr_t(raw) + offset + kHugePage - 1) / kHugePage * kHugePage - offset;
    char *base = reinterpret_cast<char *>(at);
    if (base > raw)
        munmap(raw, SIZE_T(base - raw));
    if (raw + spare > base)
        munmap(base + length, SIZE_T(raw + spare - base));
    return base;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect)
{
    if (address || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) || protect != PAGE_READWRITE)
        return nullptr;
    const SIZE_T page = page_size();
    if (size > SIZE_MAX - 2 * page - kHugePage)
        return nullptr;
    const SIZE_T length = (size + page - 1) / page * page + page;
    const bool large = size >= kHugePage;
    void *mapped = large ? map_aligned(length, page)
                         : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char *base = static_cast<char *>(mapped);
    auto *header = new (base) BlockHeader;
    header->mappedLength = length;
    if (large) {
#ifdef MADV_HUGEPAGE
        madvise(base + page, length - page, MADV_HUGEPAGE);  // a hint: refused is fine
#endif
        try {
            header->populator = std::thread(populate, base + page, base + length, &header->stop);
        } catch (const std::system_error &) {
            // No thread: the pages fault in on first touch, as they would anyway.
        }
    }
    return base + page;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType)
{
    if (!address || size != 0 || freeType != MEM_RELEASE)
        return FALSE;
    char *base = static_cast<char *>(address) - page_size();
    auto *header = reinterpret_cast<BlockHeader *>(base);
    header->stop.store(true, std::memory_order_relaxed);
    if (header->populator.joinable())
        header->populator.join();
    const SIZE_T length = header->mappedLength;
    header->~BlockHeader();
    return munmap(base, length) == 0 ? TRUE : FALSE;
}
