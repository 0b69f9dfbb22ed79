// The patch properties dialog: which fields the first patch calls for, the
// values of one patch, "<keep>" for several, and the name field's limit in
// bytes while the user types. Real windows under Xvfb.
#include "librarian/PropertiesDlg.h"
#include "editor/MidiEdit.h"
#include "midi/DeviceTable.h"
#include "midi/PatchDump.h"
#include "tests/librarian/LibrarianWindowTest.h"
#include "tests/platform/NativeTestSupport.h"
#include "ui/EditBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace librariantest;
using namespace std::chrono_literals;

namespace {

// A fake patch whose name parameter has `nameBytes` bytes (0: none).
class SizedNamePatch : public testsupport::FakePatchDump
{
public:
    // The size is only stored here; paramName() turns it into the parameter, and patch() calls
    // init() once the object is fully built.
    SizedNamePatch(MidiDevice* device, int nameBytes, bool hasCategory)
        : FakePatchDump(device, 5, hasCategory), m_nameBytes(nameBytes)
    {
    }
    MidiParam paramName() const override
    {
        // The size is narrowed to uint8_t, so it must stay at 255 or below. With 0 the parameter
        // gets block -1, which the dialog takes as no name, and so it creates no name field.
        return m_nameBytes > 0 ? MidiParam(kBlock, uint8_t(m_nameBytes), false) : MidiParam(-1, 1, false);
    }

private:
    int m_nameBytes;
};

class PropertiesDlgTest : public LibrarianWindowTest
{
protected:
    void SetUp() override
    {
        LibrarianWindowTest::SetUp();
        // Without an app the device table is not filled, so nothing after this line may be needed
        // by a test that cannot run.
        if (!app)
            return;
        // The position in this table is the category number: 2 picks "Synth Lead:Saw", the value
        // patch() sets.
        device.setTable("CATEGORIES_FULL", std::vector<std::string>{"No Assign", "Piano:Acoustic", "Synth Lead:Saw"});
    }

    // A patch named `name` in category 2 ("Synth Lead:Saw") with the comment.
    PatchDump* patch(int nameBytes, bool hasCategory, const std::string& name = "Warm Pad",
                     const std::string& comment = "soft")
    {
        auto dump = std::make_unique<SizedNamePatch>(&device, nameBytes, hasCategory);
        dump->init();
        // Name and category are set only when the patch has a parameter to hold them; the comment
        // needs none.
        if (nameBytes > 0)
            dump->setName(name);
        if (hasCategory)
            dump->setCategory(2, true);
        dump->comment = comment;
        // The fixture owns the patch and the caller gets a plain pointer. It stays valid when the
        // vector grows, since only the unique_ptrs move.
        owned.push_back(std::move(dump));
        return owned.back().get();
    }

    // Reads the native GTK entry, so a test can compare what the window displays with what the
    // dialog's getters return.
    static std::string entryText(ui::EditBox* box)
    {
        return gtk_entry_get_text(GTK_ENTRY(box->native()->nativeView()));
    }

    MidiDeviceClient client{&device};
    std::vector<std::unique_ptr<PatchDump>> owned;
};

TEST_F(PropertiesDlgTest, OnePatchShowsItsNameFullCategoryAndComment)
{
    // The dialog is given a pointer to this vector, so the vector is declared first and outlives
    // it.
    qv::vector<PatchDump*> patches{patch(10, true)};
    PropertiesDlg dlg(&client, &patches);
    EXPECT_EQ(dlg.windowTitle(), "Patch Properties");
    EXPECT_EQ(dlg.name(), "Warm Pad");
    EXPECT_EQ(dlg.category(), "Synth Lead:Saw");
    EXPECT_EQ(dlg.comment(), "soft");
    // The drop-down offers every full category name.
    ASSERT_NE(dlg.categoryEdit, nullptr);
    // Three table entries give the range 0 to 2.
    EXPECT_EQ(dlg.categoryEdit->info.param.min, 0);
    EXPECT_EQ(dlg.categoryEdit->info.param.max, 2);
    EXPECT_EQ(dlg.categoryEdit->itemText(1), "Piano:Acoustic");
    EXPECT_TRUE(device.sent.empty());
}

TEST_F(PropertiesDlgTest, TheFirstPatchDecidesTheFieldsAndSeveralReadKeep)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, bool>> patches;  // name bytes, category
        bool name, category;
        std::string nameText, categoryText, commentText;
    };
    const std::string keep = "<keep>";
    // A field the first patch lacks reads as an empty text, even with several patches. The comment
    // field doesn't depend on the parameters, and it reads "<keep>" for an empty selection too.
    for (const Case& c : {
             Case{"two patches", {{10, true}, {8, false}}, true, true, keep, keep, keep},
             Case{"no name parameter", {{0, true}}, false, true, "", "Synth Lead:Saw", "soft"},
             Case{"no category parameter", {{10, false}}, true, false, "Warm Pad", "", "soft"},
             Case{"first without name, second with", {{0, false}, {10, true}}, false, false, "", "", keep},
             Case{"no patch", {}, false, false, "", "", keep},
         }) {
        SCOPED_TRACE(c.what);
        qv::vector<PatchDump*> patches;
        for (auto [bytes, category] : c.patches)
            patches.push_back(patch(bytes, category));
        PropertiesDlg dlg(&client, &patches);
        EXPECT_EQ(dlg.nameEdit != nullptr, c.name);
        EXPECT_EQ(dlg.categoryEdit != nullptr, c.category);
        EXPECT_EQ(dlg.name(), c.nameText);
        EXPECT_EQ(dlg.category(), c.categoryText);
        EXPECT_EQ(dlg.comment(), c.commentText);
    }
}

TEST_F(PropertiesDlgTest, RealWindowShowsKeepAndLimitsTheNameToItsBytes)
{
    qv::vector<PatchDump*> patches{patch(10, true), patch(10, true, "Other")};
    PropertiesDlg dlg(&client, &patches);
    ASSERT_NE(dlg.nameEdit, nullptr);
    // Sends one key per character, not per byte, then pumps events so that the entry has handled
    // the keys before its text is read.
    auto type = [&](GtkWidget* top, const std::string& text) {
        const char* p = text.c_str();
        while (*p) {
            pt::sendKey(top, gdk_unicode_to_keyval(g_utf8_get_char(p)));
            p = g_utf8_next_char(p);
        }
        realwin::pumpFor(30ms);
    };
    bool done = false;
    const int result = realwin::runModal(dlg, [&] {
        // The callback can be called repeatedly, so the body waits for the window to be mapped and
        // then runs once. The flag is set before any pumping, so a nested call returns at once.
        if (done || !realwin::isMapped(dlg))
            return;
        done = true;
        realwin::pumpFor(100ms);
        GtkWidget* top = pt::toplevelOf(dlg);
        EXPECT_EQ(entryText(dlg.nameEdit), "<keep>");
        EXPECT_EQ(entryText(dlg.commentEdit), "<keep>");
        EXPECT_EQ(dlg.categoryEdit->text(), "<keep>");
        // A failed grab only skips the picture; the checks go on.
        if (GdkPixbuf* shot = realwin::grab(dlg)) {
            realwin::saveShot(shot, "properties");
            g_object_unref(shot);
        }

        GtkWidget* entry = reinterpret_cast<GtkWidget*>(dlg.nameEdit->native()->nativeView());
        gtk_widget_grab_focus(entry);
        struct Typed
        {
            const char* typed;
            const char* kept;
        };
        // The limit is 10 bytes. Twelve letters keep ten; six two-byte characters (12 bytes) keep
        // five; nine letters plus a two-byte character make 11, so that character is dropped
        // whole, not split.
        for (const Typed& t : {Typed{"ABCDEFGHIJKL", "ABCDEFGHIJ"},
                               Typed{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
                               Typed{"ABCDEFGHI\xC3\xA9", "ABCDEFGHI"}}) {
            // Each case starts from an empty entry, as text left over would use up part of the
            // limit.
            gtk_entry_set_text(GTK_ENTRY(entry), "");
            type(top, t.typed);
            EXPECT_EQ(entryText(dlg.nameEdit), t.kept) << t.typed;
            EXPECT_EQ(dlg.name(), t.kept) << t.typed;
        }
        // Ends the modal loop, and the code passed here is what runModal returns.
        dlg.endModal(ui::ResultCancel);
    });
    // Shows that the callback body really ran; otherwise its checks could be skipped unnoticed.
    EXPECT_TRUE(done);
    EXPECT_EQ(result, ui::ResultCancel);
    // The dialog itself changes no patch.
    EXPECT_EQ(patches[0]->name(), "Warm Pad");
    EXPECT_EQ(patches[1]->name(), "Other");
}

} // namespace
