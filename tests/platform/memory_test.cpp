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

// A large block is populated in the background while its caller fills it: the
// caller's bytes must survive that, and a block freed at once must not leave the
// populating thread behind on a released mapping.
TEST(Memory, LargeBlocksKeepWhatIsWrittenWhileTheyArePopulated)
{
    const SIZE_T size = SIZE_T(64) << 20;
    auto *p = static_cast<unsigned char *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // Every other 64 KiB written at once, from the end back, so that the
    // populating (front to back) passes over written pages; the rest stays zero.
    const SIZE_T stride = SIZE_T(64) << 10;
    for (SIZE_T at = size; at >= 2 * stride; at -= 2 * stride)
        std::memset(p + at - 2 * stride, 0x5A, stride);
    SIZE_T wrong = 0;
    for (SIZE_T at = 0; at < size; ++at)
        wrong += p[at] != ((at / stride) % 2 ? 0x00 : 0x5A);
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));

    for (SIZE_T mib : {2, 3, 64}) {
        SCOPED_TRACE(mib);
        void *q = VirtualAlloc(nullptr, mib << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(VirtualFree(q, 0, MEM_RELEASE));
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
