// The blank slots of a bank made from two threads at once (a window painting
// a document's lists while a worker saves it): each slot gets one item, the
// same for both, and the item a thread made but did not place is freed.
#include "instrument/XS_Bank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// A bank item that counts the items alive.
struct CountedItem
{
    static inline std::atomic<int> alive{0};

    CountedItem() { ++alive; }
    CountedItem(const CountedItem&) = delete;
    ~CountedItem() { --alive; }

    void setLocation(int bankNumber, int slot, const std::string& modelName)
    {
        bank = bankNumber;
        position = slot;
        model = modelName;
    }
    void deleteData() { emptied = true; }
    bool hasData() const { return false; }

    int bank = 0;
    int position = -1;
    std::string model;
    bool emptied = false;
};

constexpr size_t kSlots = 512;
constexpr int kRounds = 40;

// Every slot's item as one thread asked for it.
using Seen = std::vector<const CountedItem*>;

} // namespace

TEST(XS_BankThreads, TwoThreadsMakeOneItemPerBlankSlot)
{
    // A reader asks slot by slot from a const bank (as a list paints); the
    // other asks for the whole list (as a save walks the bank), half of the
    // rounds after the bank's data was deleted.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool emptied = round % 2 == 1;
        {
            XS_Bank<CountedItem> bank(3);
            bank.items.layBlank(kSlots, 3, "MODX");
            if (emptied)
                bank.items.deleteData();
            Seen byIndex(kSlots), byList(kSlots);
            std::latch start(2);
            std::thread reader([&] {
                const XS_Bank<CountedItem>& shown = bank;
                start.arrive_and_wait();
                for (size_t i = 0; i < kSlots; ++i)
                    byIndex[i] = shown.items[i];
            });
            std::thread walker([&] {
                start.arrive_and_wait();
                const std::vector<CountedItem*>& all = bank.items.container();
                for (size_t i = 0; i < kSlots; ++i)
                    byList[i] = all[i];
            });
            reader.join();
            walker.join();

            EXPECT_EQ(CountedItem::alive.load(), int(kSlots)) << "one item per slot, none left over";
            for (size_t i = 0; i < kSlots; ++i) {
                ASSERT_NE(byIndex[i], nullptr) << i;
                ASSERT_EQ(byIndex[i], byList[i]) << "both threads see the one item of slot " << i;
                ASSERT_EQ(bank.items.made(i), byIndex[i]) << i;
                EXPECT_EQ(byIndex[i]->bank, 3);
                EXPECT_EQ(byIndex[i]->position, int(i));
                EXPECT_EQ(byIndex[i]->model, "MODX");
                EXPECT_EQ(byIndex[i]->emptied, emptied) << i;
            }
        }
        EXPECT_EQ(CountedItem::alive.load(), 0) << "the bank frees its items";
    }
}
