/*
 * Checks the list helpers in qv: moving, sliding and removing items, finding repeats, common
 * prefixes and small utilities. Most tests compare short letter strings, converted by letters()
 * and joined(), with results worked out by hand; reorganize is also run against a simple model on
 * random input. Positions passed in refer to the list as it was before the call.
 */
#include "core/Algorithms.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

std::string joined(const qv::vector<char>& v) { return std::string(v.begin(), v.end()); }

qv::vector<char> letters(const std::string& s) { return qv::vector<char>(s.begin(), s.end()); }

TEST(AlgorithmsTest, ReorganizeExamples)
{
    struct Case {
        std::string items;
        qv::vector<int> indices;
        int target;
        std::string expected;
        int expectedTarget;
    };
    // The selected items move as one block in ascending position, whatever the order of the
    // indices, and target becomes the block's start. In the first row A and C stay before position
    // 3, then come B and E, then D and F: the block starts at 2. With no indices the target is
    // unchanged.
    const Case cases[] = {
        {"ABCDEF", {1, 4}, 3, "ACBEDF", 2},
        {"ABCDEF", {4, 1}, 3, "ACBEDF", 2},
        {"ABCD", {0, 2}, 2, "BACD", 1},
        {"ABCD", {2, 0}, 2, "BACD", 1},
        {"ABCDEF", {3, 0, 5}, 6, "BCEADF", 3},
        {"ABCDEF", {5, 2}, 0, "CFABDE", 0},
        {"ABCDEF", {}, 3, "ABCDEF", 3},
        {"ABCDEF", {2}, 2, "ABCDEF", 2},
        {"ABCDEF", {2}, 3, "ABCDEF", 2},
    };
    for (const auto& c : cases) {
        auto items = letters(c.items);
        int target = c.target;
        const qv::vector<int> indices = c.indices;
        qv::reorganize(items, target, indices);
        EXPECT_EQ(joined(items), c.expected) << c.items << " -> " << c.target;
        EXPECT_EQ(target, c.expectedTarget) << c.items << " -> " << c.target;
        EXPECT_EQ(indices, c.indices); // the caller's list is unchanged
    }
}

TEST(AlgorithmsTest, ReorganizeAgreesWithReferenceModel)
{
    // A fixed seed repeats the same rounds on every run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(12345);
    for (int round = 0; round < 10000; ++round) {
        const int n = 1 + int(rng() % 12);
        qv::vector<int> items;
        for (int i = 0; i < n; ++i)
            items << i;
        qv::vector<int> indices;
        for (int i = 0; i < n; ++i)
            if (rng() % 3 == 0)
                indices << i;
        // Shuffled because reorganize must accept indices in any order.
        std::shuffle(indices.begin(), indices.end(), rng);
        // The modulus is n + 1 so that the target can also be n, which moves the block to the end.
        int target = int(rng() % unsigned(n + 1));
        const int originalTarget = target;

        // Reference: unselected before the target, the block, the rest.
        std::set<int> selected(indices.begin(), indices.end());
        qv::vector<int> expected;
        for (int i = 0; i < originalTarget; ++i)
            if (!selected.count(i))
                expected << i;
        const int blockStart = int(expected.size());
        // The set iterates in ascending order, which undoes the shuffle and gives the block its
        // expected order.
        for (int i : selected)
            expected << i;
        for (int i = originalTarget; i < n; ++i)
            if (!selected.count(i))
                expected << i;

        qv::reorganize(items, target, indices);
        ASSERT_EQ(items, expected) << "round " << round;
        // With nothing selected, blockStart equals the original target too, so both branches ask
        // for the same rule: target ends at the start of the block, even an empty one.
        if (!indices.empty()) {
            ASSERT_EQ(target, blockStart) << "round " << round;
        } else {
            ASSERT_EQ(target, originalTarget);
        }
    }
}

TEST(AlgorithmsTest, Slide)
{
    auto v = letters("ABCDEF");
    // The first two iterators bound the block, here B and C, and the third is the destination.
    // Each call works on the result of the one before.
    qv::slide(v.begin() + 1, v.begin() + 3, v.begin() + 2); // inside the block
    EXPECT_EQ(joined(v), "ABCDEF");
    // Moving forward, the block ends at the destination: B and C land on 3 and 4, just before F.
    // Moving back, it starts there.
    qv::slide(v.begin() + 1, v.begin() + 3, v.begin() + 5); // ends at 5
    EXPECT_EQ(joined(v), "ADEBCF");
    qv::slide(v.begin() + 3, v.begin() + 5, v.begin()); // starts at 0
    EXPECT_EQ(joined(v), "BCADEF");
}

TEST(AlgorithmsTest, RemoveItems)
{
    auto v = letters("ABCDE");
    const qv::vector<int> indices{3, 1};
    // Both positions count from the original list: 3 is D and 1 is B, and removing one must not
    // shift the other.
    qv::remove_items(v, indices);
    EXPECT_EQ(joined(v), "ACE");
    EXPECT_EQ(indices, (qv::vector<int>{3, 1}));
}

TEST(AlgorithmsTest, FindDuplicatePositions)
{
    enum { S, I };
    struct Case {
        qv::vector<int> values;
        bool trim;
        qv::vector<int> expected;
    };
    // Within a run of the searched value the first is kept and the later ones are reported; trim
    // also reports runs at either end entirely. In the first row 5 and 0 are the ends and 3
    // repeats 2. Positions come in descending order, so erasing them one by one leaves the
    // remaining ones valid.
    const Case cases[] = {
        {{S, I, S, S, I, S}, true, {5, 3, 0}},
        {{S, I, S, S, I, S}, false, {3}},
        {{S, S, S}, true, {2, 1, 0}},
        {{S, S, S}, false, {2, 1}},
        {{S}, true, {0}},
        {{I, S, S, I}, true, {2}},
        {{I, I}, true, {}},
        {{}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::find_duplicate_positions(c.values, int(S), c.trim), c.expected);
}

TEST(AlgorithmsTest, CommonPrefix)
{
    EXPECT_EQ(qv::common_prefix({"Piano 1", "Piano 2", "Pad"}), "P");
    EXPECT_EQ(qv::common_prefix({"Strings"}), "Strings");
    EXPECT_EQ(qv::common_prefix({}), "");
    // The shortest string limits the prefix, even when it is not the first.
    EXPECT_EQ(qv::common_prefix({"abc", "ab", "abd"}), "ab");
    EXPECT_EQ(qv::common_prefix({"x", "y"}), "");
}

TEST(AlgorithmsTest, PushFront)
{
    std::vector<unsigned char> bytes{1, 2, 3};
    qv::push_front(bytes, 0);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3}));
    // The number is a count of zero elements to insert, not a value.
    qv::push_front(bytes, 2);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 1, 2, 3}));
}

TEST(AlgorithmsTest, SmallHelpers)
{
    const std::set<std::string> a{"aif", "wav"}, b{"flac", "wav"}, c{"mp3"}, empty;
    EXPECT_TRUE(qv::intersect(a, b));
    EXPECT_FALSE(qv::intersect(a, c));
    EXPECT_FALSE(qv::intersect(empty, a));
    EXPECT_FALSE(qv::intersect(a, empty));

    const std::string kind = "X7U";
    EXPECT_TRUE(qv::is_in(kind, "X7L", "X7U"));
    // Only an exact match counts: case, a mere prefix and a trailing space all make a difference.
    EXPECT_FALSE(qv::is_in(kind, "x7u", "X7", "X7U "));

    std::string title = "Open";
    EXPECT_FALSE(qv::changed(title, std::string("Open")));
    // changed() assigns the new value and returns true only if it differs, and case counts as a
    // difference.
    EXPECT_TRUE(qv::changed(title, std::string("OPEN")));
    EXPECT_EQ(title, "OPEN");

    struct Page {
        int slots = 8;
        std::string name = "Page";
    } page{3, "x"};
    int number = 5;
    // init() returns each argument to its default state: a struct to its member initializers, so 3
    // becomes 8, and a plain int to 0.
    qv::init(page, number);
    EXPECT_EQ(page.slots, 8);
    EXPECT_EQ(page.name, "Page");
    EXPECT_EQ(number, 0);

    std::vector<std::string> names{"a", "b"};
    // The elements are reset but the vector keeps its size.
    qv::init_elements(names);
    EXPECT_EQ(names, (std::vector<std::string>{"", ""}));

    qv::vector<std::pair<int, char>> pairs{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    qv::stable_sort(pairs, [](const auto& x, const auto& y) { return x.first < y.first; });
    // The comparison looks only at the numbers, so equal ones must keep their order: b before d,
    // and a before c.
    EXPECT_EQ(pairs, (qv::vector<std::pair<int, char>>{{1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
}

} // namespace
