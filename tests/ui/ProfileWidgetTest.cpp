// Profiles as files in their own folder under a temporary configuration
// folder: labels, saving with the replace question, cleaned names, picking
// and deleting. The message boxes are scripted.
#include "tests/ui/HeadlessNatives.h"
#include "tests/ui/WidgetFixture.h"

#include "core/FileOperations.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Button.h"
#include "ui/EditBox.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"
#include "ui/ProfileWidget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace widgettest;

namespace {

// Reads the bytes unchanged. A file that is missing gives an empty string just as an empty one
// does, so a test has to check separately that the file exists.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Buttons are pressed by emitting their signals. What the widget does then shows in four places:
// the files on disk, the messages asked, and the paths reported as saved or selected.
class ProfileWidgetTest : public WidgetFixture
{
protected:
    uitest::HeadlessNatives headless;
    void SetUp() override
    {
        // Comes first, because the profile folder is derived from this variable when the widget
        // needs it.
        configHome.emplace("XDG_CONFIG_HOME", config.path().c_str());
        WidgetFixture::SetUp();
        // Replaces the message box by one that notes its text and returns the current answer at
        // once; the completion callback is not used. Tests change answer before the click that
        // leads to a question.
        oldBoxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion) {
            boxes.push_back(r.message);
            return answer;
        });
        profiles.emplace("Set", "Arp / Pattern", *window);
        profiles->setRect({0, 0, 300, 60});
        profiles->profileSaved.connect([this](const std::string& p) { saved.push_back(p); });
        profiles->profileSelected.connect([this](const std::string& p) { selected.push_back(p); });
    }
    // The widget goes first, while the scripted boxes and the temporary configuration folder are
    // still in force.
    void TearDown() override
    {
        profiles.reset();
        SetMessageBoxBackend(std::move(oldBoxes));
        WidgetFixture::TearDown();
        configHome.reset();
    }
    // Follows the user's path, a name in the edit box and then the button, so cleaning the name
    // and asking about a replacement are part of it.
    void save(const std::string& name)
    {
        profiles->editBox()->setText(name);
        profiles->saveButton()->clicked();
    }

    testsupport::TempDir config;
    std::optional<testsupport::ScopedEnv> configHome;
    MessageBoxShow oldBoxes;
    std::vector<std::string> boxes;
    int answer = 2; // Cancel
    std::optional<ui::ProfileWidget> profiles;
    std::vector<std::string> saved, selected;
};

} // namespace

TEST_F(ProfileWidgetTest, TheFolderLivesUnderTheConfigurationFolderAndLabelsEndInAColon)
{
    const std::string folder = profiles->profileFolder();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the folder begins with the configuration path.
    EXPECT_EQ(folder.rfind(config.path().string(), 0), 0u) << folder;
    // The slash in the key would make a subfolder. It is dropped while the spaces around it stay,
    // which leaves two spaces in a row.
    EXPECT_NE(folder.find("/Profiles/Arp  Pattern"), std::string::npos) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    ASSERT_NE(profiles->label(), nullptr);
    EXPECT_EQ(profiles->label()->text(), "Set:");
    ui::ProfileWidget colon("Set:", "k", *window);
    // A label that already ends in a colon gets no second one, and an empty label gives no label
    // widget at all.
    EXPECT_EQ(colon.label()->text(), "Set:");
    ui::ProfileWidget none("", "k", *window);
    EXPECT_EQ(none.label(), nullptr);
    EXPECT_TRUE(profiles->editBox()->arrowButton()->isVisible());
}

TEST_F(ProfileWidgetTest, SavingAsksBeforeReplacingAndNeverTruncates)
{
    save("first");
    const std::string path = profiles->getFilename("first");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(saved, (std::vector<std::string>{path}));
    ASSERT_TRUE(PathIsFile(path));
    // The widget itself only creates an empty file. The content is up to whoever receives
    // profileSaved with the path.
    EXPECT_EQ(readAll(path), "");

    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next save.
    std::ofstream(path, std::ios::binary) << "OLD";
    answer = 2;
    save("first");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Replace profile?"}));
    // After Cancel nothing is reported, so the owner gets no chance to overwrite the file.
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(readAll(path), "OLD");

    // Confirmed: the owner is told, the old bytes stay until it writes, also
    // when its handler fails.
    answer = 1;
    // Connected after the fixture's recording slot, so the path is noted first and then the
    // exception leaves through the click. That is why saved grows to 2 although the save fails.
    profiles->profileSaved.connect([](const std::string&) { throw std::runtime_error("disk full"); });
    EXPECT_THROW(save("first"), std::runtime_error);
    EXPECT_EQ(readAll(path), "OLD");
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(ProfileWidgetTest, NamesAreCleanedAndANameOfNothingGivesNoFile)
{
    // The slash is dropped and the colon becomes a space, so "a/b:c" turns into "ab c". The edit
    // box takes the cleaned name as well, so it shows what the file is called.
    save("a/b:c");
    const std::string cleaned = profiles->profileFolder() + "/ab c.prf";
    EXPECT_EQ(saved, (std::vector<std::string>{cleaned}));
    EXPECT_TRUE(PathIsFile(cleaned));
    EXPECT_EQ(profiles->editBox()->text(), "ab c");
    // Nothing is left of this name after cleaning. The empty file name stops the save, where
    // otherwise a file called just ".prf" would appear.
    save("???");
    EXPECT_EQ(profiles->getFilename("???"), "");
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_FALSE(FileExists(profiles->profileFolder() + "/.prf"));
    // Only files ending in .prf count as profiles, so this one must not show up among the names.
    std::ofstream(profiles->profileFolder() + "/notes.txt") << "x";
    EXPECT_EQ(profiles->getProfileNames(), (qv::vector<std::string>{"ab c"}));
}

TEST_F(ProfileWidgetTest, PickingAndDeleting)
{
    save("one");
    save("two");
    const std::string one = profiles->getFilename("one");
    const std::string two = profiles->getFilename("two");
    // The completer offers the names; a pick of an existing profile is reported.
    profiles->editBox()->showCompleter("");
    // Takes the first name offered. The order of the names is not laid down, so the check below
    // accepts either profile.
    profiles->editBox()->completer().complete(0);
    gui.pump();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_TRUE(selected[0] == one || selected[0] == two);

    // The file disappears behind the widget's back. Picking its name then has to bring the message
    // and must not report a path that cannot be read.
    std::filesystem::remove(one);
    profiles->editBox()->completed("one");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Can't read profile!"}));
    EXPECT_EQ(selected.size(), 1u);

    boxes.clear();
    profiles->editBox()->setText("two");
    answer = 2;
    // With Cancel as the answer the question is asked and the file stays.
    profiles->deleteButton()->clicked();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Delete profile 'two'?"}));
    EXPECT_TRUE(PathIsFile(two));
    // Saving leaves "three" in the edit box, so the name is set back to "two" before deleting. The
    // deletion goes by the name in the box and not by the last profile saved.
    save("three");
    profiles->editBox()->setText("two");
    answer = 1;
    profiles->deleteButton()->clicked();
    EXPECT_FALSE(FileExists(two));
    EXPECT_TRUE(PathIsFile(profiles->getFilename("three")));
    // Deleting removes the file but leaves the name in the box, so it can be saved again at once.
    EXPECT_EQ(profiles->editBox()->text(), "two");

    std::vector<int> clears;
    // Clearing is only announced to the owner; the widget keeps the name in its edit box.
    profiles->cleared.connect([&] { clears.push_back(1); });
    profiles->clearButton()->clicked();
    EXPECT_EQ(clears.size(), 1u);
    EXPECT_EQ(profiles->editBox()->text(), "two");
}
