/*
 * Checks hashing of tuples at three levels: fixed values, use as keys in unordered containers, and
 * the element walk for_tuple_impl. The std::hash specialisation and the functor qv::tuple_hash
 * must agree on the same pair, so that either can serve a container.
 */
#include "core/TupleHash.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace {

TEST(TupleHashTest, KnownValues)
{
    EXPECT_EQ(std::hash<std::tuple<int>>()(std::tuple<int>(0)), 0xe6546b64u);
    using Pair = std::tuple<int, int>;
    // A fixed value catches a change of the mixing that equality tests would miss. It needs a
    // size_t of 64 bits.
    EXPECT_EQ(std::hash<Pair>()(Pair(0, 0)), 0xcb34c5ae03d8f098u);
    EXPECT_EQ(qv::tuple_hash()(Pair(0, 0)), 0xcb34c5ae03d8f098u);
    // The two zeros differ in their bits but compare equal, and equal keys must have equal hashes.
    EXPECT_EQ(std::hash<std::tuple<double>>()(std::tuple<double>(-0.0)),
              std::hash<std::tuple<double>>()(std::tuple<double>(0.0)));
}

using Key = std::tuple<std::string, unsigned char, unsigned char, unsigned char, unsigned char, unsigned char,
                       unsigned char, double, int, double, int, int, int>;

TEST(TupleHashTest, EqualTuplesHashEqualAndServeAsKeys)
{
    const Key a{"Piano", 1, 2, 3, 4, 5, 6, 0.5, 60, 1.0, 0, 127, 1};
    const Key b = a;
    Key c = a;
    // Only the int at index 8 changes, from 60 to 61, so the hash has to take in fields far behind
    // the first.
    std::get<8>(c) = 61;
    EXPECT_EQ(std::hash<Key>()(a), std::hash<Key>()(b));
    EXPECT_NE(std::hash<Key>()(a), std::hash<Key>()(c));

    // The set drops b as a duplicate of a and keeps c, which leaves two.
    std::unordered_set<Key> keys{a, b, c};
    EXPECT_EQ(keys.size(), 2u);
    std::unordered_set<std::tuple<int, std::string>, qv::tuple_hash> named{{1, "a"}, {1, "a"}, {2, "a"}};
    EXPECT_EQ(named.size(), 2u);
}

TEST(TupleHashTest, ForTupleVisitsInOrder)
{
    std::vector<std::string> seen;
    qv::detail::for_tuple_impl(std::tuple<int, std::string, char>(7, "x", 'c'), [&](size_t i, const auto& e) {
        // PrintToString quotes text and adds the code to a char, hence the long form for 'c'.
        seen.push_back(std::to_string(i) + ":" + ::testing::PrintToString(e));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0:7", "1:\"x\"", "2:'c' (99, 0x63)"}));
}

} // namespace
