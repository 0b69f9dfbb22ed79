// The librarian window sends a text file of system-exclusive bytes through
// the instrument's main output: only the valid bulk messages, in order; a
// refused send ends the run with an error box naming the instrument.
#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/MessageBoxes.h"
#include "librarian/LibraryView.h"
#include "midi/MidiPort.h"
#include "tests/support/FakeMidiBackend.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::MidiBytes;

// Three messages as hex text, each running from F0 to F7. The tests expect the first and the last
// to be sent and the middle one to be left out, so a change here must be matched in kFirst, kThird
// and the expected count of 2.
constexpr char kFileText[] = "F0 43 00 7F 1C 00 04 02 0E 25 00 4B F7 F0 41 10 42 12 F7 "
                             "F0 43 00 7F 1C 00 04 02 0F 25 00 4A F7";
const MidiBytes kFirst = {0xF0, 0x43, 0x00, 0x7F, 0x1C, 0x00, 0x04, 0x02, 0x0E, 0x25, 0x00, 0x4B, 0xF7};
const MidiBytes kThird = {0xF0, 0x43, 0x00, 0x7F, 0x1C, 0x00, 0x04, 0x02, 0x0F, 0x25, 0x00, 0x4A, 0xF7};

class LibraryViewSendTest : public testing::Test
{
protected:
    // The fake backend and its "Out A" destination are in place before the ports are initialised,
    // and the main output is then opened under that same name. A failed ASSERT leaves view empty;
    // GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        midi.emplace();
        out = (*midi)->addDestination("Out A");
        InitMidiPorts();
        device.mainOutPort().name = "Out A";
        ASSERT_TRUE(device.mainOutPort().open());
        path = folder.path().string() + "/bytes.txt";
        ASSERT_TRUE(qv::string_to_file(kFileText, path));
        view.emplace(&device);
    }
    void TearDown() override
    {
        // The view holds a pointer to device, so it goes first. Tasks still queued then run while
        // the port and the backend exist.
        view.reset();
        CoreApp::runPendingTasks();
        device.mainOutPort().close();
        midi.reset();
    }

    std::optional<testsupport::ScopedMidiBackend<testsupport::FakeMidiBackend>> midi;
    MidiEndpoint out = 0;
    testsupport::FakeMidiDevice device{"Zodover"};
    testsupport::TempDir folder;
    std::string path;
    std::optional<LibraryView> view;
};

TEST_F(LibraryViewSendTest, SendsTheValidBulkMessagesInOrder)
{
    qv::ScopedRecordingMessageBoxes boxes;
    EXPECT_EQ(view->sendSysexFile(path), 2);
    // The destination's bytes are compared as one sequence of 13 + 13 = 26, which checks the order
    // and the absence of the middle message together.
    EXPECT_EQ((*midi)->bytes(out), [] {
        MidiBytes both = kFirst;
        both.insert(both.end(), kThird.begin(), kThird.end());
        return both;
    }());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LibraryViewSendTest, ARefusedSendStopsTheRunWithAnErrorBox)
{
    struct Case
    {
        const char* model;
        const char* message;
    };
    // The second case has an empty model name, for which the message falls back to "MIDI Device".
    for (const Case& c : {Case{"Zodover", "Error sending to Zodover!"}, Case{"", "Error sending to MIDI Device!"}}) {
        SCOPED_TRACE(c.model);
        (*midi)->clearSent();
        // This device opens its own port on the same "Out A", so an empty byte record there shows
        // that nothing got through.
        testsupport::FakeMidiDevice refusing(c.model);
        refusing.mainOutPort().name = "Out A";
        ASSERT_TRUE(refusing.mainOutPort().open());
        // The spying device refuses every send and records each attempt.
        refusing.spy = true;
        LibraryView window(&refusing);
        qv::ScopedRecordingMessageBoxes boxes;
        EXPECT_EQ(window.sendSysexFile(path), 0);
        EXPECT_EQ(refusing.sent.size(), 1u) << "nothing is tried after the refusal";
        EXPECT_TRUE((*midi)->bytes(out).empty());
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.message);
        EXPECT_EQ(boxes.boxes()[0].kind, qv::MessageBoxKind::Error);
        refusing.mainOutPort().close();
    }
}

} // namespace
