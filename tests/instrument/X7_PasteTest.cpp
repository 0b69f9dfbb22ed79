// Plain and smart pastes of arpeggios and curves, the similarity rule, the
// space rule and pasting smart-morph data.
#include "instrument/X7_Document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Message and title of each warning in the order raised. The tests share this list, so SetUp
// empties it before each one.
std::vector<std::pair<std::string, std::string>> g_warnings;

// Copies both views into strings, since the text they point at may be gone once the call returns.
void captureWarning(std::string_view message, std::string_view title)
{
    g_warnings.emplace_back(std::string(message), std::string(title));
}

// Diverts the class-wide warning hook into g_warnings while a test runs. The hook is static, so
// TearDown must put the previous function back or later tests in the same program would keep
// recording here.
class Paste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_warnings.clear();
        m_previous = std::exchange(X7_Document::warningBox, &captureWarning);
    }
    void TearDown() override { X7_Document::warningBox = m_previous; }

private:
    X7_Document::WarningFunction m_previous = nullptr;
};

// Kind 1 serves the tests that need only the first bank; kind 3 also brings library banks, which
// the redirection test needs.
std::unique_ptr<X7_Document> newDoc(int kind)
{
    auto doc = std::make_unique<X7_Document>();
    doc->newDocument(kind);
    return doc;
}

// Builds a loose item outside any document; the caller keeps ownership and passes raw pointers to
// the paste. The bytes are all 5, unlike the 1 or 2 used for items already in a document, so a
// similarity match cannot come from equal contents.
template <class T>
std::unique_ptr<T> item(const std::string& name, size_t bytes, int content = 0x70007)
{
    auto x = std::make_unique<T>();
    x->entry.content_name = name;
    x->entry.content_number = content;
    x->data = Buffer(bytes, 5);
    return x;
}

std::vector<int> vec(const qv::vector<int>& ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}

} // namespace

TEST_F(Paste, PlainPasteStopsAtTheBanksEnd)
{
    auto doc = newDoc(1);
    auto a = item<XS_Arp>("A", 4), b = item<XS_Arp>("B", 4), c = item<XS_Arp>("C", 4);
    XS_Bank<XS_Arp>* bank = doc->arps[0];
    const qv::vector<int> ids = doc->pasteArps(bank, 254, {a.get(), b.get(), c.get()});
    // An id holds the bank in the upper 16 bits and the slot in the lower: bank 1, slot 254 gives
    // 0x100FE. The third item would need slot 256 of a 256-slot bank and is dropped without an id.
    EXPECT_EQ(vec(ids), (std::vector<int>{0x100FE, 0x100FF}));
    EXPECT_EQ(bank->items[254]->entry.content_name, "A");
    EXPECT_EQ(bank->items[255]->entry.content_name, "B");

    // An occupied slot is replaced and keeps its own number.
    const qv::vector<int> over = doc->pasteArps(bank, 254, {c.get()});
    EXPECT_EQ(vec(over), std::vector<int>{0x100FE});
    EXPECT_EQ(bank->items[254]->entry.content_name, "C");
    EXPECT_EQ(bank->items[254]->data, c->data);

    auto curve = item<XS_Curve>("K", 8);
    // Position -1 lets the paste choose the slot, which is 0 in an empty bank. Position 32 lies
    // just past the last curve slot, and a null bank yields an empty result.
    EXPECT_EQ(vec(doc->pasteCurves(doc->curves[0], -1, {curve.get()})), std::vector<int>{0x10000});
    EXPECT_TRUE(doc->pasteCurves(doc->curves[0], 32, {curve.get()}).empty());
    EXPECT_TRUE(doc->pasteCurves(nullptr, 0, {curve.get()}).empty());
}

TEST_F(Paste, SimilarArpeggios)
{
    struct Row
    {
        std::string name;
        size_t bytes;
        bool similar;
    };
    // A prefix of digits and a colon is ignored on both sides, so "12:Bass Line" matches "3:Bass
    // Line". "x2:" is not purely digits and stays part of the name, and a size of 121 against 120
    // also rules a match out.
    const std::vector<Row> rows = {
        {"3:Bass Line", 120, true},
        {"Bass Line", 120, true},
        {"Bass Line", 121, false},
        {"x2:Bass Line", 120, false},
    };
    const auto incoming = item<XS_Arp>("12:Bass Line", 120);
    for (const Row& r : rows) {
        auto doc = newDoc(1);
        XS_Arp& existing = *doc->arps[0]->items[9];
        existing.entry.content_name = r.name;
        existing.data = Buffer(r.bytes, 1);
        EXPECT_EQ(doc->findSimilarArp(incoming.get(), nullptr), r.similar ? 0x10009 : -1) << r.name;
        // Excluding the only candidate must give -1 even where the name and size match.
        const qv::vector<int> exclude = {0x10009};
        EXPECT_EQ(doc->findSimilarArp(incoming.get(), &exclude), -1) << r.name;
    }
    // Curves compare whole names.
    auto doc = newDoc(1);
    XS_Curve& existing = *doc->curves[0]->items[2];
    existing.entry.content_name = "3:Soft";
    existing.data = Buffer(10, 1);
    EXPECT_EQ(doc->findSimilarCurve(item<XS_Curve>("3:Soft", 10).get(), nullptr), 0x10002);
    EXPECT_EQ(doc->findSimilarCurve(item<XS_Curve>("Soft", 10).get(), nullptr), -1);
}

TEST_F(Paste, SmartPasteOfCurvesRedirectsOrRefuses)
{
    auto doc = newDoc(3); // a backup: user and library banks
    XS_Bank<XS_Curve>* user = doc->curves[0];
    // Only slots behind the last used one count as room: with 29 taken, 30 and 31 remain, too few
    // for five curves although 0 to 28 are empty.
    user->items[29]->data = Buffer(3, 1);
    user->items[29]->entry.content_name = "Used";
    // A reused curve: similar to one already in the file.
    XS_Curve& kept = *doc->curves[1]->items[0];
    kept.entry.content_name = "Same";
    kept.data = Buffer(6, 2);

    std::vector<std::unique_ptr<XS_Curve>> owned;
    qv::vector<XS_Curve*> items;
    owned.push_back(item<XS_Curve>("Same", 6, 0x50001));
    items.push_back(owned.back().get());
    for (int i = 0; i < 5; ++i) {
        owned.push_back(item<XS_Curve>("New" + std::to_string(i), 4, 0x50010 + i));
        items.push_back(owned.back().get());
    }
    // LIB1 holds the reused curve at 0: the first bank with five free slots
    // after its last used one is LIB1 from slot 1.
    ASSERT_EQ(doc->findPasteBank(user, 5), doc->curves[1]);
    EXPECT_TRUE(g_warnings.empty()); // the query warns of nothing

    qv::vector<int> oldIds, newIds;
    doc->smartPasteCurves(items, user, oldIds, newIds);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0].first, "Bank USER is full. Curves will be redirected to bank LIB1");
    EXPECT_EQ(g_warnings[0].second, "Paste Curves");
    // The two lists run in parallel, old id to new id at the same index. The reused curve comes
    // first and keeps its slot 0; the five new ones follow in slots 1 to 5.
    EXPECT_EQ(vec(oldIds), (std::vector<int>{0x50001, 0x50010, 0x50011, 0x50012, 0x50013, 0x50014}));
    EXPECT_EQ(vec(newIds), (std::vector<int>{0x20000, 0x20001, 0x20002, 0x20003, 0x20004, 0x20005}));
    EXPECT_EQ(doc->curves[1]->items[5]->entry.content_name, "New4");
    // The user bank's two free slots stay empty, because the group is not split between banks.
    EXPECT_FALSE(user->items[30]->hasData());

    // No bank with room: nothing pasted, the reused pair stays.
    for (XS_Bank<XS_Curve>* b : doc->curves)
        b->items[31]->data = Buffer(1, 1);
    // Without new names these curves would match the copies just pasted into LIB1 and be reused,
    // so the lack of room would never be tested.
    for (size_t i = 1; i < owned.size(); ++i)
        owned[i]->entry.content_name = "Other" + std::to_string(i); // not in the file yet
    g_warnings.clear();
    oldIds.clear();
    newIds.clear();
    doc->smartPasteCurves(items, user, oldIds, newIds);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], (std::pair<std::string, std::string>{"Not available space to paste Curves",
                                                                   "Paste Curves"}));
    EXPECT_EQ(vec(oldIds), std::vector<int>{0x50001});
    EXPECT_EQ(vec(newIds), std::vector<int>{0x20000});
    EXPECT_EQ(doc->findPasteBank(user, 1), nullptr);
}

TEST_F(Paste, SmartPasteOfArpeggiosInTheBankItself)
{
    auto doc = newDoc(1);
    XS_Bank<XS_Arp>* bank = doc->arps[0];
    bank->items[3]->entry.content_name = "1:Walk";
    bank->items[3]->data = Buffer(20, 1);
    auto reused = item<XS_Arp>("7:Walk", 20, 0x20004);
    auto fresh = item<XS_Arp>("Run", 20, 0x20005);
    qv::vector<int> oldIds, newIds;
    doc->smartPasteArps({fresh.get(), reused.get()}, bank, oldIds, newIds);
    EXPECT_TRUE(g_warnings.empty());
    // Reused items are listed before pasted ones, whatever the input order: "Run" was passed first
    // but comes second. It lands in slot 4, right behind the last used slot.
    EXPECT_EQ(vec(oldIds), (std::vector<int>{0x20004, 0x20005}));
    EXPECT_EQ(vec(newIds), (std::vector<int>{0x10003, 0x10004}));
    EXPECT_EQ(bank->items[4]->entry.content_name, "Run");
}

TEST_F(Paste, SmartMorphGoesToItsPerformancesSlot)
{
    auto doc = newDoc(1);
    XS_Perf& perf = *doc->perfs[0]->items[130]; // sub-bank 1, program 2
    XS_Morph morph;
    morph.setId(0x123456);
    morph.data = Buffer({1, 2});
    morph.data2 = Buffer({3});
    doc->pasteMorph(&morph, &perf);
    XS_Morph& slot = *doc->morphs[0]->items[130];
    EXPECT_EQ(slot.data, morph.data);
    EXPECT_EQ(slot.data2, morph.data2);
    // Both entries take the performance's number in place of the 0x123456 set above, which ties
    // the two data blocks to that performance.
    EXPECT_EQ(slot.entry.content_number, perf.contentNumber());
    EXPECT_EQ(slot.entry2.content_number, perf.contentNumber());
    EXPECT_EQ(doc->perfMorph(&perf), &slot);
}
