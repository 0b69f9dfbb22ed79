// The librarian window's export of patch names: the text of every patch
// group, and an error box naming the path when the file cannot be written.
#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "librarian/Library.h"
#include "librarian/LibraryView.h"
#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace librariantest;

namespace {

// Given both to the template and to newView in SetUp; the two must agree.
constexpr int kLibraryType = 7;

// Stands in for the real boxes, so no test waits for someone to close one. It keeps the text only;
// kind, title and owner window are dropped.
class RecordingBoxes : public qv::IMessageBoxes
{
public:
    void show(qv::MessageBoxKind, std::string_view text, std::string_view, WindowId__*) override
    {
        // Makes an owned string, since the characters behind the view need not outlive the call.
        texts.emplace_back(text);
    }
    std::vector<std::string> texts;
};

class LibraryViewExportTest : public LibrarianTest
{
protected:
    void SetUp() override
    {
        LibrarianTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned; the null check matters because a string cannot be built from a null pointer.
        oldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        previousBoxes = qv::SetMessageBoxes(&boxes);
        // Bank 0x4001 has an lsb of 1 and rows count from 0, so its row 2 reads "B003".
        device.programText = [](Patch p) { return qv::sprintf("%c%03d", 'A' + p.lsb(), p.program() + 1); };
        // Must be set before newView, which gets its tree from here. Row 1 of both banks stays
        // unfilled, so the export has a gap to skip in each group.
        device.makeLibrary = [this](MidiDevice*, int) -> Library* {
            auto* tree = new LibraryFolder(&device, "Root");
            PatchGroup* first = bankGroup(0x4000, 3);
            PatchGroup* second = bankGroup(0x4001, 3);
            first->name = "Bank A";
            second->name = "Bank B";
            fill(first, 0, "Pad:Warm", "soft");
            fill(first, 2, "Lead:Saw", "");
            fill(second, 0, "Bass:Deep", "x");
            fill(second, 2, "Keys:EP", "y");
            tree->children << first << second;
            return tree;
        };
        view = new LibraryView(&device);
        view->templates.push_back(DocTemplate(kLibraryType, "Test Library", {"tlib"}, "", "library"));
        view->newView(kLibraryType);
    }
    void TearDown() override
    {
        // The recorder stays installed until the view is gone and the queued tasks have run, so a
        // late message still lands in it and not in a real box.
        delete view;
        CoreApp::runPendingTasks();
        qv::SetMessageBoxes(previousBoxes);
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        LibrarianTest::TearDown();
    }

    testsupport::TempDir config;
    testsupport::TempDir folder;
    std::string oldConfig;
    RecordingBoxes boxes;
    qv::IMessageBoxes* previousBoxes = nullptr;
    LibraryView* view = nullptr;
};

TEST_F(LibraryViewExportTest, WritesEachGroupsFilledRows)
{
    const std::string path = folder.path().string() + "/names.txt";
    ASSERT_TRUE(view->exportTextTo(path));
    Library* root = view->library();
    // Takes the expected name from the patch itself, so the test fixes the layout of the export
    // and not how a full name is put together.
    auto full = [&](int group, int row) {
        return static_cast<PatchGroup*>(root->children[group])->patchDumpAt(row)->fullName();
    };
    // Each group gives its name, a blank line, one line per filled row and a closing blank line.
    // Row numbers keep their gap: A001 is followed by A003. A patch without a comment still ends
    // in its two tabs.
    const std::string expected = "Bank A\n\n"
                                 "        A001\t\t" + full(0, 0) + "\t\tsoft\n"
                                 "        A003\t\t" + full(0, 2) + "\t\t\n"
                                 "\n"
                                 "Bank B\n\n"
                                 "        B001\t\t" + full(1, 0) + "\t\tx\n"
                                 "        B003\t\t" + full(1, 2) + "\t\ty\n"
                                 "\n";
    EXPECT_EQ(qv::file_to_string(path), expected);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(LibraryViewExportTest, UnwritablePathShowsAnError)
{
    // The folder "missing" is never created, so the write has to fail.
    const std::string path = folder.path().string() + "/missing/names.txt";
    EXPECT_FALSE(view->exportTextTo(path));
    // Comparing the whole list also proves that exactly one box was shown.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Cannot save file\n\n" + path + "\n\nThe folder does not exist"}));
}

} // namespace
