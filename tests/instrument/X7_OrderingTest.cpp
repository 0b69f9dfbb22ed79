// Item numbers and titles, dragging rows, sorting a bank and moving live sets
// between banks.
#include "instrument/X7_Document.h"

#include "FakeDeviceLookup.h"
#include "core/Archive.h"
#include "tests/support/TestDocuments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> g_boxes;

void captureBox(std::string_view message, std::string_view title)
{
    g_boxes.emplace_back(std::string(message), std::string(title));
}

class Ordering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_boxes.clear();
        m_previous = std::exchange(Document::errorBox, &captureBox);
        doc.newDocument(1);
    }
    void TearDown() override { Document::errorBox = m_previous; }

    X7_Document doc;

private:
    Document::ErrorBoxFunction m_previous = nullptr;
};

struct Printer : XS_PatchPrinter
{
    std::string printPatch(Patch patch) const override { return "P" + patch.toString(); }
};

std::vector<std::string> arpNames(const XS_Bank<XS_Arp>& bank, size_t n)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i)
        names.push_back(bank.items[i]->entry.content_name);
    return names;
}

template <class T, class Less>
struct Sorter : XS_ItemSorter<T>
{
    explicit Sorter(Less l) : less(l) {}
    bool operator()(const T& a, const T& b) const override
    {
        if (a.hasData() != b.hasData())
            return a.hasData();
        return less(a, b);
    }
    Less less;
};

template <class T, class Less>
Sorter<T, Less> sorter(Less less)
{
    return Sorter<T, Less>(less);
}

Buffer liveBytes(const XS_Bank<XS_Live>& bank)
{
    Archive out;
    for (const XS_Live* live : bank.items)
        live->toClipboard("Zodover3", out);
    Buffer bytes;
    out.toBuffer(bytes);
    return bytes;
}

// A live set in use: stored, with a used slot.
void giveLiveData(XS_Live& live, const std::string& name)
{
    live.setName(name);
    live.data.size = 1;
    live.data.pages[0].slots[0].used = true;
}

// Stored but calling up nothing, as Send to Live Sets leaves the live sets
// it initialises and does not fill: left out of the counts and not moved,
// but kept where a move places live sets.
void storeEmptyLive(XS_Live& live, const std::string& name)
{
    live.setName(name);
    live.data.size = 1;
}

// The names and data of a bank's live sets, slot by slot.
std::vector<std::pair<std::string, XS_DLST>> liveStates(const XS_Bank<XS_Live>& bank)
{
    std::vector<std::pair<std::string, XS_DLST>> s;
    for (const XS_Live* live : bank.items)
        s.emplace_back(live->name(), live->data);
    return s;
}

} // namespace

TEST_F(Ordering, NumbersAndTitles)
{
    XS_Arp arp;
    arp.entry.content_number = 1 << 16;
    arp.setName("Groove");
    EXPECT_EQ(doc.printItemNumber(&arp), "USER:1");
    EXPECT_EQ(doc.printItem(&arp, nullptr), "USER:1 Groove");
    XS_Wave wave("Strings");
    wave.setLocation(2, 4, doc.model);
    ASSERT_EQ(wave.contentNumber(), (2 << 16) + 5);
    EXPECT_EQ(doc.printItemNumber(&wave), "LIB1:5");
    EXPECT_EQ(doc.printItem(&wave, nullptr), "LIB1:5 Strings");
    EXPECT_EQ(doc.printNumber((3 << 16) + 7), "LIB2:7");
    XS_Curve curve;
    curve.setLocation(1, 31, doc.model);
    EXPECT_EQ(doc.printItemNumber(&curve), "USER:32");
    XS_Live live;
    live.setLocation(1, 2, doc.model);
    live.setName("Gig");
    EXPECT_EQ(doc.printItem(&live, nullptr), "USER:3 Gig");
    EXPECT_EQ(doc.printBankNameOf(40 << 16), "40");

    XS_Perf& perf = *doc.perfs[0]->items[1];
    testsupport::giveOnePart(perf, "Lead");
    const Printer printer;
    const FakeDeviceLookup device;
    const std::string patch = "P" + XS_Perf::Id_to_Patch(perf.contentNumber(), doc.model).toString();
    EXPECT_EQ(doc.printItem(&perf, &device, &printer), patch + " " + perf.nameFull(&device, doc.model));
    EXPECT_EQ(doc.printItem(&perf, &device, nullptr), " " + perf.nameFull(&device, doc.model));
}

TEST_F(Ordering, DraggingRowsMovesThemAsOneBlock)
{
    struct Case
    {
        std::vector<int> rows;
        int drop;
        std::vector<std::string> order;
        int position;
    };
    const std::vector<Case> cases = {
        {{5, 2}, 3, {"A0", "A1", "A2", "A5", "A3", "A4", "A6", "A7"}, 2},
        {{0, 1}, 6, {"A2", "A3", "A4", "A5", "A0", "A1", "A6", "A7"}, 4},
        {{6}, 0, {"A6", "A0", "A1", "A2", "A3", "A4", "A5", "A7"}, 0},
    };
    for (const Case& c : cases) {
        X7_Document d;
        d.newDocument(1);
        XS_Bank<XS_Arp>& bank = *d.arps[0];
        for (int i = 0; i < 8; ++i) {
            bank.items[size_t(i)]->setName("A" + std::to_string(i));
            bank.items[size_t(i)]->data = Buffer(4, 1);
        }
        // A performance that uses arpeggio 5 follows it.
        XS_Perf& perf = *d.perfs[0]->items[0];
        testsupport::giveOnePart(perf, "P");
        perf.setUserArpId(0, 0, (1 << 16) + 5, d.model);

        int position = c.drop;
        EXPECT_TRUE(d.reorganizeItems(&bank, position, qv::vector<int>(c.rows.begin(), c.rows.end())));
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(arpNames(bank, 8), c.order);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(bank.items[size_t(i)]->contentNumber(), (1 << 16) + i);
        const int now = int(std::find(c.order.begin(), c.order.end(), "A5") - c.order.begin());
        EXPECT_EQ(perf.userArpId(0, 0, d.model), (1 << 16) + now);
        EXPECT_EQ(d.arpPerfs.count((1 << 16) + now), 1u); // tables rebuilt
    }
}

TEST_F(Ordering, PerformanceMovesTakeTheirSmartMorphs)
{
    XS_Bank<XS_Perf>& bank = *doc.perfs[0];
    XS_Bank<XS_Morph>& morphBank = *doc.morphs[0];
    const char* names[] = {"D", "B", "C", "A"};
    for (int i = 0; i < 4; ++i) {
        testsupport::giveOnePart(*bank.items[size_t(i)], names[i]);
        morphBank.items[size_t(i)]->data = Buffer(3, static_cast<unsigned char>(names[i][0]));
    }
    XS_Live& live = *doc.lives[0]->items[0];
    giveLiveData(live, "Set");
    live.data.pages[0].slots[0].perf = int(bank.items[3]->patch(doc.model).value); // "A"

    doc.sortItems(&bank, sorter<XS_Perf>([](const XS_Perf& a, const XS_Perf& b) {
                      return a.entry.content_name < b.entry.content_name;
                  }));
    for (int i = 0; i < 4; ++i) {
        const XS_Perf* perf = bank.items[size_t(i)];
        EXPECT_EQ(perf->entry.content_name, std::string(1, char('A' + i)));
        EXPECT_EQ(perf->contentNumber(), XS_Perf::Patch_to_Id(XS_Perf::PatchAtLocation(1, i, doc.model), doc.model));
        const XS_Morph* morph = doc.perfMorph(perf);
        ASSERT_NE(morph, nullptr);
        EXPECT_EQ(morph->data, Buffer(3, static_cast<unsigned char>('A' + i)));
    }
    EXPECT_EQ(live.data.pages[0].slots[0].perf, int(bank.items[0]->patch(doc.model).value));

    // Dragging rows 0 and 1 onto row 3: the morphs move the same way.
    int position = 3;
    EXPECT_TRUE(doc.reorganizeItems(&bank, position, {0, 1}));
    EXPECT_EQ(position, 1);
    for (int i = 0; i < 4; ++i) {
        const XS_Perf* perf = bank.items[size_t(i)];
        EXPECT_EQ(doc.perfMorph(perf)->data, Buffer(3, static_cast<unsigned char>(perf->entry.content_name[0])));
    }
}

TEST_F(Ordering, SortingTwiceRefinesTheOrder)
{
    XS_Bank<XS_Arp>& bank = *doc.arps[0];
    const std::vector<std::pair<int, std::string>> items = {{2, "B"}, {1, "B"}, {1, "A"}, {2, "A"}};
    for (size_t i = 0; i < items.size(); ++i) {
        bank.items[i + 1]->entry.content_name = std::to_string(items[i].first) + ":" + items[i].second;
        bank.items[i + 1]->data = Buffer(2, 1);
    }
    auto text = [](const XS_Arp& a) { return a.entry.content_name.substr(a.entry.content_name.find(':') + 1); };
    auto category = [](const XS_Arp& a) { return a.entry.content_name.substr(0, a.entry.content_name.find(':')); };
    doc.sortItems(&bank, sorter<XS_Arp>([&](const XS_Arp& a, const XS_Arp& b) { return text(a) < text(b); }));
    EXPECT_EQ(arpNames(bank, 4), (std::vector<std::string>{"1:A", "2:A", "2:B", "1:B"}));
    doc.sortItems(&bank,
                  sorter<XS_Arp>([&](const XS_Arp& a, const XS_Arp& b) { return category(a) < category(b); }));
    EXPECT_EQ(arpNames(bank, 5), (std::vector<std::string>{"1:A", "1:B", "2:A", "2:B", ""}));
    EXPECT_EQ(bank.items[3]->contentNumber(), (1 << 16) + 3);
}

TEST_F(Ordering, MovingLiveSets)
{
    XS_Bank<XS_Live>& user = *doc.lives[0];
    XS_Bank<XS_Live>* other = doc.lives.createBank(2);
    for (int i = 0; i < 8; ++i) {
        auto* live = new XS_Live;
        live->setLocation(2, i, doc.model);
        other->items.push_back(live);
    }
    giveLiveData(*user.items[0], "L0");
    giveLiveData(*user.items[2], "L2");
    giveLiveData(*other->items[1], "Kept"); // last used entry of the destination
    EXPECT_TRUE(doc.moveItems<XS_Live>({0, 1, 2}, 1, 1).empty());
    EXPECT_TRUE(doc.moveItems<XS_Live>({0}, 1, 9).empty());

    const qv::vector<int> moved = doc.moveItems<XS_Live>({2, 1, 0}, 1, 2);
    EXPECT_EQ(std::vector<int>(moved.begin(), moved.end()), (std::vector<int>{2, 3}));
    EXPECT_EQ(other->items[2]->name(), "L2");
    EXPECT_EQ(other->items[3]->name(), "L0");
    EXPECT_FALSE(user.items[0]->hasData());
    EXPECT_FALSE(user.items[2]->hasData());
    EXPECT_EQ(user.items[2]->contentNumber(), (1 << 16) + 2);
    EXPECT_TRUE(g_boxes.empty());

    // Room for one after the destination's last used entry: nothing moves.
    giveLiveData(*other->items[6], "Late");
    giveLiveData(*user.items[4], "L4");
    giveLiveData(*user.items[5], "L5");
    const Buffer before1 = liveBytes(user), before2 = liveBytes(*other);
    EXPECT_TRUE(doc.moveItems<XS_Live>({4, 3, 5}, 1, 2).empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], (std::pair<std::string, std::string>{"Not available space in destination bank",
                                                                "Move Items"}));
    EXPECT_EQ(liveBytes(user), before1);
    EXPECT_EQ(liveBytes(*other), before2);
}

// A live set the user initialised and named is stored before any of its
// slots calls up a performance: a move places live sets after it, as after
// any stored live set, and where there is no room after it says so and
// changes nothing. The room query that the list asks first agrees. In a
// backup file a library bank holds one live set.
TEST_F(Ordering, MovesPlaceLiveSetsAfterAStoredOneThatCallsUpNothing)
{
    struct Case
    {
        const char* name;
        int from, to;
        int sketch;               // its slot in the target bank
        std::vector<int> placed; // where the live set in use lands
    };
    const Case cases[] = {
        {"into a library whose live set is the sketch", 1, 2, 0, {}},
        {"into the user bank whose first live set is the sketch", 2, 1, 0, {1}},
        {"into the user bank, the sketch after a live set in use", 2, 1, 3, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        X7_Document backup;
        backup.newDocument(3);
        XS_Bank<XS_Live>& source = *backup.lives.findBank(c.from);
        XS_Bank<XS_Live>& target = *backup.lives.findBank(c.to);
        ASSERT_EQ(backup.lives.findBank(2)->items.size(), 1u);
        giveLiveData(*source.items[0], "Gig");
        XS_Live& sketch = *target.items[size_t(c.sketch)];
        sketch.initLiveSet(c.sketch, static_cast<int>(target.items.size()));
        sketch.setName("My Sketch");
        sketch.data.pages[0].name = "Verse";
        if (c.sketch > 0)
            giveLiveData(*target.items[0], "Early");
        const auto sourceBefore = liveStates(source), targetBefore = liveStates(target);

        EXPECT_EQ(backup.livesFitInBank({0}, c.from, c.to), !c.placed.empty());
        const qv::vector<int> moved = backup.moveItems<XS_Live>({0}, c.from, c.to);
        EXPECT_EQ(std::vector<int>(moved.begin(), moved.end()), c.placed);
        XS_Live& kept = *target.items[size_t(c.sketch)];
        EXPECT_TRUE(kept.hasData());
        EXPECT_EQ(kept.name(), "My Sketch");
        EXPECT_EQ(kept.data.pages[0].name, "Verse");
        if (c.placed.empty()) {
            EXPECT_EQ(g_boxes, (std::vector<std::pair<std::string, std::string>>{
                                   {"Not available space in destination bank", "Move Items"}}));
            EXPECT_EQ(liveStates(source), sourceBefore);
            EXPECT_EQ(liveStates(target), targetBefore);
        } else {
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_EQ(target.items[size_t(c.placed[0])]->name(), "Gig");
            EXPECT_FALSE(source.items[0]->hasData());
        }
    }
}

// Send to Live Sets initialises every live set of its bank and fills the
// first. The others hold no more than their initialisation: free room for a
// move as for a paste, so a live set moved into the bank takes the first of
// them. One the user renamed, whose page they named or whose slot calls up
// a performance is kept, and the move goes after it or says there is no
// room. The room query agrees with the move.
TEST_F(Ordering, AMoveFillsTheLiveSetsThatSendToLiveSetsInitialised)
{
    struct Case
    {
        const char* name;
        std::function<void(XS_Bank<XS_Live>&)> edit; // the user's, after the send
        std::vector<int> placed;                      // where the moved live set lands
    };
    const Case cases[] = {
        {"as sent", [](XS_Bank<XS_Live>&) {}, {1}},
        {"the third renamed", [](XS_Bank<XS_Live>& b) { b.items[2]->setName("My Sketch"); }, {3}},
        {"a page of the fifth named", [](XS_Bank<XS_Live>& b) { b.items[4]->data.pages[9].name = "Verse"; }, {5}},
        {"the last calling up a performance",
         [](XS_Bank<XS_Live>& b) { b.items[7]->data.pages[15].slots[15].used = true; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        X7_Document backup;
        backup.newDocument(3);
        XS_Bank<XS_Perf>& perfs = *backup.perfs.findBank(1);
        testsupport::giveOnePart(*perfs.items[0], "Sent");
        XS_Bank<XS_Live>& user = *backup.lives.findBank(1);
        XS_Bank<XS_Live>& library = *backup.lives.findBank(2);
        ASSERT_TRUE(backup.sendToLiveSets(&perfs, {0}));
        ASSERT_EQ(user.nonEmptyCount(), 8);
        giveLiveData(*library.items[0], "Gig");
        c.edit(user);
        const auto userBefore = liveStates(user), libraryBefore = liveStates(library);

        EXPECT_EQ(backup.livesFitInBank({0}, 2, 1), !c.placed.empty());
        const qv::vector<int> moved = backup.moveItems<XS_Live>({0}, 2, 1);
        EXPECT_EQ(std::vector<int>(moved.begin(), moved.end()), c.placed);
        if (c.placed.empty()) {
            EXPECT_EQ(g_boxes, (std::vector<std::pair<std::string, std::string>>{
                                   {"Not available space in destination bank", "Move Items"}}));
            EXPECT_EQ(liveStates(user), userBefore);
            EXPECT_EQ(liveStates(library), libraryBefore);
            continue;
        }
        EXPECT_TRUE(g_boxes.empty());
        const size_t at = size_t(c.placed[0]);
        EXPECT_EQ(user.items[at]->name(), "Gig");
        EXPECT_EQ(user.items[at]->contentNumber(), (1 << 16) + c.placed[0]);
        EXPECT_FALSE(library.items[0]->hasData());
        auto expected = userBefore;
        expected[at] = {"Gig", user.items[at]->data};
        EXPECT_EQ(liveStates(user), expected) << "only the slot taken changed";
    }
}

TEST_F(Ordering, LiveSetRoomQueryAgreesWithTheMoveAndChangesNothing)
{
    XS_Bank<XS_Live>& user = *doc.lives[0];
    XS_Bank<XS_Live>* other = doc.lives.createBank(2);
    for (int i = 0; i < 8; ++i) {
        auto* live = new XS_Live;
        live->setLocation(2, i, doc.model);
        other->items.push_back(live);
    }
    giveLiveData(*other->items[4], "Kept");
    storeEmptyLive(*other->items[5], "Stored"); // takes its room: two slots left after it
    giveLiveData(*user.items[1], "L1");
    giveLiveData(*user.items[3], "L3");
    giveLiveData(*user.items[4], "L4");
    storeEmptyLive(*user.items[0], "E0"); // does not move
    // (Serialising would set the data sizes of every live set.)
    const auto before1 = liveStates(user), before2 = liveStates(*other);
    struct Case
    {
        qv::vector<int> rows;
        int from, to;
        bool fits;
    };
    const Case cases[] = {
        {{1, 3}, 1, 2, true},      // exactly the two free slots
        {{1, 3, 4}, 1, 2, false},  // one too many
        {{0, 1, 2, 3}, 1, 2, true}, // empty rows take no room
        {{3, 3, 1}, 1, 2, true},   // a row given twice counts once
        {{}, 1, 2, true},
        {{1}, 1, 1, false}, // same bank
        {{1}, 1, 9, false}, // no such bank
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.livesFitInBank(c.rows, c.from, c.to), c.fits) << c.rows.size() << " " << c.to;
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(liveStates(user), before1);
    EXPECT_EQ(liveStates(*other), before2);

    // The move follows the same rule and keeps the stored live set.
    EXPECT_TRUE(doc.moveItems<XS_Live>({1, 3, 4}, 1, 2).empty());
    EXPECT_EQ(g_boxes.size(), 1u);
    const qv::vector<int> moved = doc.moveItems<XS_Live>({0, 1, 3}, 1, 2);
    EXPECT_EQ(std::vector<int>(moved.begin(), moved.end()), (std::vector<int>{6, 7}));
    EXPECT_EQ(other->items[5]->name(), "Stored");
    EXPECT_EQ(other->items[6]->name(), "L1");
    EXPECT_EQ(other->items[7]->name(), "L3");
    EXPECT_EQ(user.items[0]->name(), "E0");
    EXPECT_FALSE(user.items[3]->hasData());
}
