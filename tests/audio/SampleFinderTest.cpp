/*
 * Builds a small tree of samples, a link, a FIFO and a folder named like a wave, then resolves
 * names against its Programs folder with SampleFinder::find. A match comes back as a canonical
 * path, a refusal as an empty string. Reading through readRegularFile is checked last, on the same
 * tree.
 */
#include "audio/SampleFinder.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(SampleFinderTest, FindsRegularFilesOnly)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "Programs" / "x.wav");
    fs::create_directories(dir.path() / "Samples" / "Piano");
    dir.write("Samples/Piano/A4.wav", "a");
    // These two names differ only in case, so the test needs a case-sensitive file system.
    dir.write("Samples/twice.wav", "1");
    dir.write("Samples/TWICE.wav", "2");
    dir.write("Programs/BASS C1.WAV", "b");
    ASSERT_EQ(::mkfifo(dir.file("Programs/fifo.wav").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "Samples" / "Piano" / "A4.wav", dir.path() / "Programs" / "link.wav");
    const std::string programs = dir.file("Programs");
    // canonical fails on a missing path, so the files come first.
    const std::string a4 = fs::canonical(dir.path() / "Samples" / "Piano" / "A4.wav").string();
    const std::string bass = fs::canonical(dir.path() / "Programs" / "BASS C1.WAV").string();

    using Names = SampleFinder::Names;
    struct Case
    {
        std::string name;
        Names kind;
        std::string expected;
    };
    // An exact name wins over one that differs in case, so twice.wav is found beside TWICE.wav.
    // The length 12 keeps the NUL after the 11 characters of an existing name.
    const Case cases[] = {
        {"../Samples/Piano/A4.wav", Names::Paths, a4},
        {"..\\samples\\piano\\a4.WAV", Names::Paths, a4},
        {a4, Names::Paths, a4},
        {"link.wav", Names::Paths, a4},
        {"BASS C1.wav", Names::Plain, bass},
        {"bass c1.wav", Names::Paths, bass},
        {"../Samples/twice.wav", Names::Paths, fs::canonical(dir.path() / "Samples" / "twice.wav").string()},
        {"../Samples/Twice.wav", Names::Paths, ""},  // two entries match ignoring case
        {"../BASS C1.WAV", Names::Plain, ""},
        {"sub\\BASS C1.WAV", Names::Plain, ""},
        {std::string("BASS C1.WAV\0", 12), Names::Paths, ""},
        {"fifo.wav", Names::Paths, ""},
        {"x.wav", Names::Paths, ""},
        {"/dev/zero", Names::Paths, ""},
        {"/dev/null", Names::Paths, ""},
        {"", Names::Paths, ""},
        {"missing.wav", Names::Paths, ""},
    };
    SampleFinder finder;
    for (const Case& c : cases)
        EXPECT_EQ(finder.find(programs, c.name, c.kind), c.expected) << c.name;

    std::string text;
    EXPECT_TRUE(SampleFinder::readRegularFile(a4, text));
    EXPECT_EQ(text, "a");
    EXPECT_FALSE(SampleFinder::readRegularFile(dir.file("Programs/fifo.wav"), text));
    EXPECT_FALSE(SampleFinder::readRegularFile("/dev/zero", text));
    // text held "a" before the refused reads, so a refusal also clears it.
    EXPECT_TRUE(text.empty());
}
