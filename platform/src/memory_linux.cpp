// VirtualAlloc and VirtualFree over anonymous mappings. The length of a block
// lives in the page before the address handed out, so VirtualFree needs no
// table. Large blocks (a whole ROM image) ask for transparent huge pages, which
// cut the page faults of filling them by a factor of 512.

#include "platform/winapi.h"

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr SIZE_T kHugeHint = SIZE_T(2) << 20;

SIZE_T page_size()
{
    static const SIZE_T size = SIZE_T(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect)
{
    if (address || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) || protect != PAGE_READWRITE)
        return nullptr;
    const SIZE_T page = page_size();
    if (size > SIZE_MAX - 2 * page)
        return nullptr;
    const SIZE_T length = (size + page - 1) / page * page + page;
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    if (size >= kHugeHint)
        madvise(base, length, MADV_HUGEPAGE);  // a hint: refused is fine
#endif
    *static_cast<SIZE_T *>(base) = length;
    return static_cast<char *>(base) + page;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType)
{
    if (!address || size != 0 || freeType != MEM_RELEASE)
        return FALSE;
    char *base = static_cast<char *>(address) - page_size();
    return munmap(base, *reinterpret_cast<SIZE_T *>(base)) == 0 ? TRUE : FALSE;
}
