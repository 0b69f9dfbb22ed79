// The shared test helpers that every other suite builds its fixtures with.
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using testsupport::Bytes;

TEST(TestSupport, TempDirIsPrivateAndRemoved)
{
    std::filesystem::path kept;
    {
        testsupport::TempDir a, b;
        EXPECT_NE(a.path(), b.path());
        // The folder sub is not there yet, so write has to create it along with the file.
        const std::string f = a.write("sub/x.bin", std::vector<unsigned char>{1, 2, 3});
        EXPECT_EQ(testsupport::readFile(f), (std::vector<unsigned char>{1, 2, 3}));
        // Only the path is copied out; the directory must go when a and b leave the scope.
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestSupport, BytesWritesBothByteOrdersAndPatchesSizes)
{
    Bytes b;
    b.text("RIFF");
    // Reserves the size field; closeSize later fills in the bytes written behind it. Here that is
    // 2 + 2 + 4 + 2 + 4 = 14, the inner field included, and 1 + 3 = 4 for inner.
    const size_t riff = b.openSize(4, false);
    b.be16(0x1234).le16(0x1234).fixed("ab", 4);
    const size_t inner = b.openSize(2, true);
    b.u8(7).be(0x010203, 3);
    b.closeSize(inner).closeSize(riff);

    const std::vector<uint8_t> expect = {'R', 'I', 'F', 'F', 14, 0, 0, 0, 0x12, 0x34, 0x34, 0x12,
                                         'a', 'b', 0, 0, 0, 4, 7, 1, 2, 3};
    EXPECT_EQ(b.data(), expect);
}
