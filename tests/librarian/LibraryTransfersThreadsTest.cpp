// The transfers' thread rule: while a receive into a bank group, one into a
// type group and a transmit run, the GUI thread repaints the list showing
// those groups every 16 ms. Run under ThreadSanitizer (label "threads"):
// no library object may be touched by the worker while the list reads it.
#include "midi/DeviceBank.h"
#include "tests/librarian/TransferTestSupport.h"

#include <gtest/gtest.h>

using namespace librariantest;

namespace {

class LibraryTransfersThreads : public TransferTest
{
protected:
    // Pumps the GUI while repainting the list every 16 ms until the runs end.
    bool runWhilePainting()
    {
        auto next = std::chrono::steady_clock::now();
        return pumpTasksUntil(
            [&] {
                if (std::chrono::steady_clock::now() >= next) {
                    list().updateContents(false, false);
                    for (int row = 0; row < list().rows(); ++row)
                        for (int column = 0; column < list().columns(); ++column)
                            (void)list().itemText(row, column);
                    next += std::chrono::milliseconds(16);
                }
                for (const auto& run : recorder.runs)
                    if (!run.ended)
                        return false;
                return true;
            },
            std::chrono::seconds(60));
    }
};

} // namespace

TEST_F(LibraryTransfersThreads, ReceivingAndTransmittingWhileTheListRepaints)
{
    BankPatchGroup* bank = add(bankGroup(0x4000, 6));
    BankSet set;
    std::vector<std::string> programs;
    for (int k = 0; k < 6; ++k) {
        programs.push_back("---");
        answerNamed(k, "R" + std::to_string(k));
        answerNamed(0x0100 + k, "T" + std::to_string(k));
    }
    device.addBank(set, 0x4000, "User", programs);
    show(bank);
    view->receiveAll(set);
    ASSERT_TRUE(runWhilePainting());
    EXPECT_EQ(name(bank, 5), "R5");

    // Bank 0x4001 has no bank group: its patches go to the type group.
    TypePatchGroup* free = add(typeGroup("Free"));
    BankSet other;
    device.addBank(other, 0x4001, "Other", programs);
    show(free);
    view->receiveAll(other);
    ASSERT_TRUE(runWhilePainting());
    EXPECT_EQ(free->itemCount(), 6);

    show(bank);
    recorder.runs.clear();
    view->transmitAll(set);
    ASSERT_TRUE(runWhilePainting());
    ASSERT_EQ(recorder.runs.size(), 1u);
    EXPECT_EQ(recorder.runs[0].finalCaption, "Done!");
}
