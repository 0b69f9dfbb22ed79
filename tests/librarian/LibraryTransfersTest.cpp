// Receiving and transmitting banks and patches against the scripted
// instrument, under the real progress dialog: what the library keeps, what
// the instrument gets, how failures end and how child transfers chain.
#include "midi/DeviceBank.h"
#include "tests/librarian/TransferTestSupport.h"
#include "ui/Button.h"

#include <gtest/gtest.h>

using namespace librariantest;

namespace {

// Adds a bank and the instrument's matching answers to the transfer fixture, so that each test can
// state how many programs exist and then change single answers.
class ReceiveTest : public TransferTest
{
protected:
    // Bank 0x4000 with `programs` names; the instrument holds "R0", "R1"...
    BankSet userBank(int programs)
    {
        BankSet set;
        std::vector<std::string> names;
        for (int k = 0; k < programs; ++k) {
            // The number of names decides how many programs are requested. The text is only a
            // placeholder that received names replace.
            names.push_back("---");
            answerNamed(k, "R" + std::to_string(k));
        }
        device.addBank(set, 0x4000, "User", names);
        return set;
    }
};

// The bulk messages the instrument received, by their header's location.
std::vector<int> sentLocations(const std::vector<MidiBytes>& messages)
{
    std::vector<int> out;
    // The length is tested first, so the bytes read below exist. Messages that are not headers of
    // a bulk, such as the program changes or a bulk's inner blocks, fall through.
    for (const MidiBytes& m : messages)
        if (m.size() > 10 && m[0] == 0xF0 && (m[2] & 0x70) == 0x00 && m[8] == 0x0E)
            out.push_back(m[9] << 8 | m[10]);
    // One entry for each header, in the order of arrival, so a test can check both which patches
    // were sent and in what order.
    return out;
}

} // namespace

// Receiving into a bank group writes into the dumps already there: the object in slot 1 is the
// same afterwards and its comment survives.
TEST_F(ReceiveTest, ReceiveAllIntoABankGroupFillsItsSlotsInPlace)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    fill(group, 1, "Old", "keep me");
    // Kept for the identity check below, which would fail if the slot were given a new dump.
    const PatchDump* slot1 = group->patchDumpAt(1);
    view->receiveAll(userBank(4));
    // The transfer goes on after receiveAll() returns, so the results may be read only once the
    // runs have ended.
    ASSERT_TRUE(recorder.waitAll());
    ASSERT_EQ(recorder.runs.size(), 1u);
    EXPECT_EQ(recorder.runs[0].title, "Receive All");
    EXPECT_EQ(recorder.runs[0].steps, 4);
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(name(group, k), "R" + std::to_string(k));
        // The names are stored with the device's bank.
        EXPECT_EQ(device.getBank(0x4000)->names[std::size_t(k)], group->patchDumpAt(k)->fullName());
    }
    EXPECT_EQ(group->patchDumpAt(1), slot1);
    EXPECT_EQ(slot1->comment, "keep me");
    // One update with false, as the rows stay the same; the type group test, which adds rows, gets
    // true.
    EXPECT_EQ(view->updates, std::vector<bool>{false});
    EXPECT_TRUE(view->isDocumentModified());
    EXPECT_EQ(snapshots(), 2);
}

// A type group has no slots to fill, so what arrives is appended after the existing row and an
// empty patch is dropped.
TEST_F(ReceiveTest, ReceiveAllIntoATypeGroupAppendsOnlyPatchesThatHoldData)
{
    TypePatchGroup* group = add(typeGroup("Free"));
    group->addPatchDump(named("First"), -1);
    const BankSet set = userBank(4);
    // Must come after userBank(), which has already set an answer named "R2" for this program.
    answerEmpty(2);
    view->receiveAll(set);
    ASSERT_TRUE(recorder.waitAll());
    ASSERT_EQ(group->itemCount(), 4);
    EXPECT_EQ(name(group, 0), "First");
    EXPECT_EQ(name(group, 1), "R0");
    EXPECT_EQ(name(group, 2), "R1");
    // R3 follows R1 directly, so the dropped patch leaves no gap.
    EXPECT_EQ(name(group, 3), "R3");
    EXPECT_EQ(view->updates, std::vector<bool>{true});
    EXPECT_TRUE(view->isDocumentModified());
}

// An empty set, a bank without names and an empty list of patches all amount to zero steps, and no
// progress run is started for them.
TEST_F(ReceiveTest, NothingToReceiveStartsNoDialog)
{
    add(bankGroup(0x4000, 4));
    view->receiveAll(BankSet());
    BankSet unnamed;
    device.addBank(unnamed, 0x4000, "User", {});
    view->receiveAll(unnamed);
    view->receivePatches({}, "Receive Patches");
    EXPECT_TRUE(recorder.runs.empty());
}

// The instrument stops answering at a given request, or the device's mode cannot be read. What
// arrived before that stays in the library.
TEST_F(ReceiveTest, SilenceOrAnUnreadableModeEndsWithATimeout)
{
    struct Case
    {
        int silentRequest;
        int mode;
        int kept;
    };
    // Silence at request 3 leaves the two patches from requests 1 and 2. In the last case no
    // request is silenced, but the mode of -1 ends the run before the first one.
    for (const Case c : {Case{1, 0, 0}, Case{3, 0, 2}, Case{0, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << "silent " << c.silentRequest << " mode " << c.mode);
        clearLibrary();
        BankPatchGroup* group = add(bankGroup(0x4000, 4));
        view->setDocumentModified(false);
        view->updates.clear();
        recorder.runs.clear();
        // The silent request is picked by this count, so it has to start from zero in each case.
        sim.bulkRequests = 0;
        sim.silentRequest = c.silentRequest;
        device.mode = c.mode;
        // A short limit, since every case has to wait for it or fail before it.
        device.timeout = 400;
        view->receiveAll(userBank(4));
        ASSERT_TRUE(recorder.waitAll());
        ASSERT_EQ(recorder.runs.size(), 1u);
        EXPECT_EQ(recorder.runs[0].finalCaption, "Receive timeout!");
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(name(group, k), k < c.kept ? "R" + std::to_string(k) : "(empty)");
        // A run that brought nothing leaves the document unmodified and triggers no update.
        EXPECT_EQ(view->isDocumentModified(), c.kept > 0);
        EXPECT_EQ(view->updates.size(), c.kept > 0 ? 1u : 0u);
        if (c.mode == -1) {
            EXPECT_EQ(sim.bulkRequests, 0);
        }
    }
}

// The progress counts every program of the set, even where the library has no place for it, but
// the instrument is asked only for those that can be stored.
TEST_F(ReceiveTest, BanksWithoutAGroupAndProgramsPastTheDumpsAreSteppedOver)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 2));
    BankSet set = userBank(4);
    device.addBank(set, 0x4007, "Nowhere", {"a", "b"});
    device.bankModes = {{0x4000, 3}};
    view->receiveAll(set);
    ASSERT_TRUE(recorder.waitAll());
    // Four programs of the first bank and two of the bank without a group. Only two of the six
    // have a slot, hence two requests further down.
    EXPECT_EQ(recorder.runs[0].steps, 6);
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    EXPECT_EQ(name(group, 0), "R0");
    EXPECT_EQ(name(group, 1), "R1");
    EXPECT_EQ(sim.bulkRequests, 2);
    // The mode is switched once, for the bank that has a group.
    EXPECT_EQ(device.takeModesSet(), std::vector<int>{3});
}

// A received patch that refers to others leads to a question, and an OK starts a second run for
// those.
TEST_F(ReceiveTest, ReceivedChildrenAreOfferedAndOkReceivesThem)
{
    device.userBanks = {0x4000};
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    std::unique_ptr<PatchDump> parent = testsupport::namedPatch(device, kVoice, "Parent");
    // Both references are set before the dump becomes the instrument's answer, and they point to
    // rows 1 and 2 of the same bank.
    parent->setParameterPatch(parent->paramPatch(0), Patch(0x400001));
    parent->setParameterPatch(parent->paramPatch(1), Patch(0x400002));
    answer(0, *parent);
    answerNamed(1, "Child1");
    answerNamed(2, "Child2");
    // Answers the question that appears between the two runs; without it the second run would not
    // be confirmed.
    answers = {ui::ResultOK};
    view->receivePatches({Patch(0x400000)}, "Receive Patches");
    ASSERT_TRUE(recorder.waitAll());
    // The first run fetched only the parent; the children come in a run of their own with two
    // steps.
    ASSERT_EQ(recorder.runs.size(), 2u);
    EXPECT_EQ(questions, std::vector<std::string>{"Receive Child Patches: Receive 2 Child Patches?"});
    EXPECT_EQ(recorder.runs[1].title, "Receive Child Patches");
    EXPECT_EQ(recorder.runs[1].steps, 2);
    EXPECT_EQ(name(group, 0), "Parent");
    EXPECT_EQ(name(group, 1), "Child1");
    EXPECT_EQ(name(group, 2), "Child2");
    EXPECT_TRUE(view->isDocumentModified());
}

// A default Patch names no bank, so there is nothing to ask for. Unlike an empty list it still
// counts as a step, so the dialog runs and ends normally.
TEST_F(ReceiveTest, ARowOfATypeGroupIsNoPatchAndIsSteppedOver)
{
    add(typeGroup("Free"));
    view->receivePatches({Patch()}, "Receive Patches");
    ASSERT_TRUE(recorder.waitAll());
    ASSERT_EQ(recorder.runs.size(), 1u);
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    EXPECT_EQ(sim.bulkRequests, 0);
}

// Sends only the filled slots, in slot order, and asks the device to store once after the last
// one.
TEST_F(ReceiveTest, TransmitAllSendsCopiesOfTheFilledSlotsThenStoresThem)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    fill(group, 0, "A");
    fill(group, 2, "C");
    fill(group, 3, "D");
    // Framing for a send adds messages to a dump, so an unchanged size shows that copies were
    // sent.
    const std::size_t messages = group->patchDumpAt(0)->size();
    BankSet set;
    device.addBank(set, 0x4000, "User", {"a", "b", "c", "d"});
    view->transmitAll(set);
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(recorder.runs[0].title, "Transmit All");
    // The empty slot 1 is not even counted as a step here, whereas a list of chosen patches counts
    // its empty ones.
    EXPECT_EQ(recorder.runs[0].steps, 3);
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    EXPECT_EQ(sentLocations(received()), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(device.storeAllCalls, 1);
    // The library's dumps were not framed for sending.
    EXPECT_EQ(group->patchDumpAt(0)->size(), messages);
    // The bank's placeholder "c" has been replaced by the name of the patch just sent.
    EXPECT_EQ(device.getBank(0x4000)->names[2], group->patchDumpAt(2)->fullName());
}

// An empty patch in the list takes a step but sends nothing. Once the device refuses bulks the run
// ends with an error whose wording depends on how many patches were asked for.
TEST_F(ReceiveTest, TransmitPatchesStepsOverEmptyOnesAndARefusedSendFails)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    fill(group, 0, "A");
    fill(group, 2, "C");
    view->transmitPatches({Patch(0x400000), Patch(0x400001), Patch(0x400002)}, "Transmit Patches");
    ASSERT_TRUE(recorder.waitAll());
    // Three patches were named, so there are three steps although only rows 0 and 2 go out.
    EXPECT_EQ(recorder.runs[0].steps, 3);
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    EXPECT_EQ(sentLocations(received()), (std::vector<int>{0, 2}));
    EXPECT_EQ(device.storeAllCalls, 1);

    // Stays on for the rest of the test, so every run below fails.
    device.refuseBulk = true;
    const std::vector<std::pair<std::set<Patch>, std::string>> cases = {
        {{Patch(0x400000)}, "Error transmitting patch!"},
        {{Patch(0x400000), Patch(0x400001), Patch(0x400002)}, "Error transmitting patches!"},
    };
    // One patch gives the singular text and three give the plural, even though one of the three is
    // empty.
    for (const auto& [patches, text] : cases) {
        recorder.runs.clear();
        view->transmitPatches(patches, "Transmit Patches");
        ASSERT_TRUE(recorder.waitAll());
        EXPECT_EQ(recorder.runs[0].finalCaption, text);
    }
    BankSet set;
    device.addBank(set, 0x4000, "User", {"a", "b", "c", "d"});
    recorder.runs.clear();
    view->transmitAll(set);
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(recorder.runs[0].finalCaption, "Error transmitting patches!");
    // Still the one call from the successful run: a failed transfer never gets as far as storing.
    EXPECT_EQ(device.storeAllCalls, 1);
}

namespace {

// A bank group that sends no program change before the edit buffer.
class SilentBankGroup : public BankPatchGroup
{
public:
    using BankPatchGroup::BankPatchGroup;
    bool editBufferSendPC() const override { return false; }
};

// Adds an answer for the edit buffer, which the receive tests request in place of a numbered
// program.
class EditBufferTest : public ReceiveTest
{
protected:
    // The instrument's edit buffer of the fake kind holds a patch named so.
    void answerEditBuffer(const std::string& patchName)
    {
        // The offset keeps this answer apart from those userBank() sets for programs 0, 1, 2 and
        // so on.
        answerNamed(InstrumentDevice::kEditBuffer + kVoice, patchName);
    }
};

} // namespace

// Compares an ordinary bank group, which selects the program first, with one that opts out and
// sends the dump alone.
TEST_F(EditBufferTest, SendingGoesAfterABankSelectAndProgramChangeWhenTheLibraryAsks)
{
    BankPatchGroup* bank = add(bankGroup(0x4001, 4));
    fill(bank, 2, "Sound");
    auto* silent = add(new SilentBankGroup(&device, 0x4000));
    // This group is constructed directly and starts without slots, so empty rows are appended to
    // make room for row 1.
    for (int k = 0; k < 3; ++k)
        silent->addPatchDump(nullptr, -1);
    fill(silent, 1, "Quiet");
    int sentSignals = 0;
    list().editBufferSent.connect([&] { ++sentSignals; });

    // No current row, or an empty dump: nothing starts.
    show(bank);
    // Neither attempt may open a dialog: the first has no row, and the second has one whose dump
    // is empty.
    list().setCurSel(-1, {});
    list().sendToEditBuffer();
    list().setCurSel(1, {});
    list().sendToEditBuffer();
    EXPECT_TRUE(recorder.runs.empty());
    // No row counts as nothing to do and not as an error: the result is true and no message
    // leaves.
    EXPECT_TRUE(list().sendProgramChange(-1));
    EXPECT_TRUE(received().empty());

    list().setCurSel(2, {});
    list().sendToEditBuffer();
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(recorder.runs[0].title, "Send to Edit Buffer");
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    std::vector<MidiBytes> log = received();
    // Three messages select bank and program, and the remaining three are the framed dump.
    ASSERT_EQ(log.size(), 6u);
    // Bank select for 0x4001 goes out as two controllers, 0x00 with the high byte 0x40 and 0x20
    // with the low byte 0x01, followed by a program change to row 2. The order matters, since a
    // bank select takes effect only with the program change after it.
    EXPECT_EQ(log[0], (MidiBytes{0xB0, 0x00, 0x40}));
    EXPECT_EQ(log[1], (MidiBytes{0xB0, 0x20, 0x01}));
    EXPECT_EQ(log[2], (MidiBytes{0xC0, 0x02}));
    // The dump, framed for the edit buffer; the library's own stays as it was.
    EXPECT_EQ(testing::PrintToString(std::vector<int>(log[3].begin() + 8, log[3].begin() + 11)),
              testing::PrintToString(std::vector<int>{0x0E, 0x7F, kVoice}));
    // One message in the library against three on the wire, so the framing was applied to a copy.
    EXPECT_EQ(bank->patchDumpAt(2)->size(), 1u);
    EXPECT_EQ(sentSignals, 1);

    // Empties the log, so that the next count covers only the second send.
    sim.clearMessages();
    recorder.runs.clear();
    show(silent);
    list().setCurSel(1, {});
    list().sendToEditBuffer();
    ASSERT_TRUE(recorder.waitAll());
    log = received();
    ASSERT_EQ(log.size(), 3u);
    // The log starts directly with a system exclusive message: no bank select or program change
    // came before the dump.
    EXPECT_EQ(log[0][0], 0xF0);
    EXPECT_EQ(sentSignals, 2);
}

// Two causes end in the same message: the device refuses the program change, or its mode reads as
// -1. Each pass switches on one of them and turns the other off.
TEST_F(EditBufferTest, ARefusedProgramChangeOrAnUnreadableModeFailsTheSend)
{
    BankPatchGroup* bank = add(bankGroup(0x4000, 2));
    fill(bank, 0, "Sound");
    show(bank);
    list().setCurSel(0, {});
    for (const bool refused : {true, false}) {
        device.refusePatch = refused;
        device.mode = refused ? 0 : -1;
        recorder.runs.clear();
        int sentSignals = 0;
        // Disconnects at the end of each pass, before the counter it refers to goes out of scope.
        qv::scoped_connection c = list().editBufferSent.connect([&] { ++sentSignals; });
        list().sendToEditBuffer();
        ASSERT_TRUE(recorder.waitAll());
        EXPECT_EQ(recorder.runs[0].finalCaption, "Error sending to Edit Buffer!");
        EXPECT_EQ(sentSignals, 0);
    }
}

// The new row goes directly below the current one, or to the end when there is none, and becomes
// both the current row and the only selected one.
TEST_F(EditBufferTest, ReceivingInsertsAfterTheCurrentRowOfATypeGroup)
{
    struct Case
    {
        int current;
        int inserted;
    };
    // The group has rows 0 to 5, so row 4 as the current one gives 5, and no current row gives 6.
    for (const Case c : {Case{4, 5}, Case{-1, 6}}) {
        clearLibrary();
        TypePatchGroup* group = add(typeGroup("Free"));
        for (int k = 0; k < 6; ++k)
            group->addPatchDump(named("P" + std::to_string(k)), -1);
        answerEditBuffer("Edited");
        show(group);
        list().setCurSel(c.current, {});
        view->updates.clear();
        recorder.runs.clear();
        list().receiveFromEditBuffer();
        ASSERT_TRUE(recorder.waitAll());
        EXPECT_EQ(recorder.runs[0].title, "Receive from Edit Buffer");
        ASSERT_EQ(group->itemCount(), 7);
        EXPECT_EQ(name(group, c.inserted), "Edited");
        EXPECT_EQ(list().curSel(), c.inserted);
        EXPECT_EQ(selection(), std::vector<int>{c.inserted});
        EXPECT_EQ(view->updates, std::vector<bool>{true});
        EXPECT_TRUE(view->isDocumentModified());
    }
}

// A bank group cannot grow, so a receive without a current row has no target and does nothing,
// whereas a type group would append.
TEST_F(EditBufferTest, ReceivingIntoABankGroupFillsTheCurrentSlotOnly)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    answerEditBuffer("Edited");
    show(group);
    // No current row: no run starts.
    list().setCurSel(-1, {});
    list().receiveFromEditBuffer();
    EXPECT_TRUE(recorder.runs.empty());

    list().setCurSel(2, {});
    list().receiveFromEditBuffer();
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(group->itemCount(), 4);
    EXPECT_EQ(name(group, 2), "Edited");
    EXPECT_EQ(view->updates, std::vector<bool>{false});
    EXPECT_EQ(selection(), std::vector<int>{2});

    // No answer: a timeout, nothing marked.
    view->setDocumentModified(false);
    recorder.runs.clear();
    // Removes the scripted answer, so the same request now runs into the timeout.
    sim.bulks.clear();
    device.timeout = 300;
    list().receiveFromEditBuffer();
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(recorder.runs[0].finalCaption, "Receive timeout!");
    EXPECT_FALSE(view->isDocumentModified());
}

// Watches the dialog while it works, then cancels a second run part of the way through.
TEST_F(ReceiveTest, TheReceiveAllDialogShowsItsCountAndCancelKeepsWhatCame)
{
    BankPatchGroup* group = add(bankGroup(0x4000, 4));
    show(group);
    const BankSet set = userBank(4);
    // The instrument answers slowly, so the first caption can be seen.
    backend->setResponder([this](FakeMidiBackend& b, MidiEndpoint, const MidiPacketList& p) {
        // Identity requests are answered at once and only the others are held back, so the delay
        // falls on the patches and not on recognising the instrument.
        if (!devicetest::isIdentityRequest(p.bytes()))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sim.respond(b, synthIn, p);
    });
    view->receiveAll(set);
    ASSERT_NE(recorder.dialog, nullptr);
    // The caption changes only while tasks are pumped. The dialog pointer is tested each time,
    // since it may be gone by the time the condition is checked.
    EXPECT_TRUE(pumpTasksUntil([&] { return recorder.dialog && recorder.dialog->caption() == "Receiving 4 patches..."; },
                               std::chrono::seconds(10)));
    ASSERT_TRUE(recorder.waitAll());
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(list().itemText(k, group->getNameColumn()), "R" + std::to_string(k));

    // Cancel after two steps: the third request gets no answer, and the
    // run stops with the two patches it has.
    clearLibrary();
    group = add(bankGroup(0x4000, 4));
    show(group);
    recorder.runs.clear();
    // The first run has already raised this count to four. Without the reset the third request of
    // the second run would not be the silent one.
    sim.bulkRequests = 0;
    sim.silentRequest = 3;
    // Long enough that the click on Cancel comes before the missing answer turns into a timeout.
    device.timeout = 1500;
    view->receiveAll(set);
    // Two steps done means that R0 and R1 are stored and the run is waiting for the third answer.
    ASSERT_TRUE(pumpTasksUntil([&] { return recorder.dialog && recorder.dialog->position() >= 2; },
                               std::chrono::seconds(10)));
    recorder.dialog->getButton(ui::ResultCancel)->handleClick();
    ASSERT_TRUE(recorder.waitAll());
    // The position stays at the two finished steps; the request under way is not counted.
    EXPECT_EQ(recorder.runs[0].finalPosition, 2);
    EXPECT_EQ(names(group), (std::vector<std::string>{"R0", "R1", "(empty)", "(empty)"}));
    EXPECT_TRUE(view->isDocumentModified());
}
