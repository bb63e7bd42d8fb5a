// VirtualAlloc/VirtualFree of our layer: zero-filled, page-aligned blocks that
// can be written to their last byte, and the calls it does not offer refused.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace {

TEST(Memory, BlocksAreZeroFilledPageAlignedAndWritable)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (SIZE_T size : {SIZE_T(1), SIZE_T(4096), SIZE_T(5000), SIZE_T(3) << 20}) {
        SCOPED_TRACE(size);
        auto *p = static_cast<unsigned char *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % page, 0u);
        SIZE_T nonzero = 0;
        for (SIZE_T k = 0; k < size; ++k)
            nonzero += p[k] != 0;
        EXPECT_EQ(nonzero, 0u);
        std::memset(p, 0xA5, size);
        EXPECT_EQ(p[size - 1], 0xA5);
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    }
}

TEST(Memory, RequestsOutsideTheOfferedFormAreRefused)
{
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_T(-1), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    void *p = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(VirtualFree(p, 4096, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

}  // namespace
