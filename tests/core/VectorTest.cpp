/*
 * Checks how containers treat what they hold: values appended with <<, lists that delete the
 * objects they point to, blocks at a required alignment, and a table whose entries keep their
 * address while it grows. Ownership is measured by a shared count of live objects, and one
 * templated sequence runs over two kinds of storage. Its steps build on each other, so their order
 * matters.
 */
#include "core/AlignedAllocator.h"
#include "core/Cache.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(VectorTest, WrapperBasics)
{
    qv::vector<std::string> v;
    v << std::string("a") << std::string("b");
    const std::string c = "c";
    v << c;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0] + v[1] + v.back(), "abc");

    // A lone number is an element count, and the elements start at zero. A negative count must
    // throw instead of turning into a huge unsigned size.
    qv::vector<int> counted(4);
    EXPECT_EQ(counted, (qv::vector<int>{0, 0, 0, 0}));
    EXPECT_THROW(qv::vector<int>(-1), std::length_error);
    EXPECT_EQ(qv::vector<int>(size_t(3)).size(), 3u);
    EXPECT_EQ(qv::vector<int>(2u).size(), 2u);
    EXPECT_EQ(qv::vector<int>(3, 7), (qv::vector<int>{7, 7, 7}));

    qv::inline_vector<int> small;
    for (int i = 0; i < 20; ++i)
        small << int(i);
    EXPECT_EQ(small.size(), 20u);
    EXPECT_EQ(small[19], 19);
    EXPECT_THROW(qv::inline_vector<int>(-3), std::length_error);
}

// Counts its live instances.
struct Counted {
    // Copies would upset the count: the implicit copy constructor leaves it alone while the
    // destructor still lowers it. The tests therefore pass instances by pointer.
    static inline int live = 0;
    explicit Counted(int v) : value(v) { ++live; }
    ~Counted() { --live; }
    int value;
};

// Appends objects with the values 0 to n - 1; the list becomes their owner, so nothing here
// deletes them.
template <typename PV>
void fill(PV& list, int n)
{
    for (int i = 0; i < n; ++i)
        list << new Counted(i);
}

// Gives one digit per element, so it needs values from 0 to 9 and no null pointers in the list.
template <typename PV>
std::string values(const PV& list)
{
    std::string s;
    for (const Counted* c : list)
        s += char('0' + c->value);
    return s;
}

template <typename PV>
void ownershipChecks()
{
    Counted::live = 0;
    {
        PV list;
        fill(list, 5);
        EXPECT_EQ(Counted::live, 5);
    }
    EXPECT_EQ(Counted::live, 0); // destructor

    PV list;
    fill(list, 6);
    // Positions 4 and 1 of "012345" go and their objects are deleted, so 6 live ones become 4.
    list.deleteItems({4, 1});
    EXPECT_EQ(values(list), "0235");
    EXPECT_EQ(Counted::live, 4);
    list.erase(list.begin());
    EXPECT_EQ(values(list), "235");
    EXPECT_EQ(Counted::live, 3);
    list.erase(list.begin(), list.begin() + 2);
    EXPECT_EQ(values(list), "5");
    EXPECT_EQ(Counted::live, 1);
    list.push_back(nullptr); // null elements are skipped
    list.deleteAll();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Counted::live, 0);

    fill(list, 3);
    // The source must end up empty, or two lists would delete the same three objects.
    PV moved(std::move(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(values(moved), "012");
    qv::remove_items(moved, {0});
    EXPECT_EQ(Counted::live, 2);
    int target = 0;
    // Moves the element at position 1 in front of position 0, so "12" becomes "21"; nothing is
    // deleted.
    qv::reorganize(moved, target, {1});
    EXPECT_EQ(values(moved), "21");
    EXPECT_EQ(Counted::live, 2);
    // Assigning over a list has to delete the two objects it still held.
    moved = PV();
    EXPECT_EQ(Counted::live, 0);
}

TEST(VectorTest, PtrVectorOwnsItsObjects)
{
    ownershipChecks<qv::ptr_vector<Counted>>();
    ownershipChecks<qv::ptr_vector<Counted, qv::inline_vector<Counted*>>>();
}

TEST(VectorTest, AlignedAllocator)
{
    std::mt19937 rng(7);
    qv::aligned_allocator<float, 64> floats;
    for (int i = 0; i < 1000; ++i) {
        const size_t n = 1 + rng() % 5000;
        float* p = floats.allocate(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        p[n - 1] = 1.0f; // the whole block is usable
        floats.deallocate(p, n);
    }
    EXPECT_EQ(floats.allocate(0), nullptr);
    qv::aligned_allocator<double, 64> doubles;
    // With a 64-bit size_t this asks for 2^62 - 1 doubles, or 2^65 - 8 bytes. The product does not
    // fit, so the allocator must refuse rather than wrap round to a wrong size.
    EXPECT_THROW((void)doubles.allocate(std::numeric_limits<size_t>::max() / 4), std::bad_alloc);
    EXPECT_THROW((void)doubles.allocate(std::numeric_limits<size_t>::max()), std::bad_alloc);

    std::vector<double, qv::aligned_allocator<double, 64>> samples(1001, 0.5);
    samples.push_back(1.0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(samples.data()) % 64, 0u);
    EXPECT_EQ(samples.back(), 1.0);

    // Other alignments, the block's first and last bytes usable; blocks live
    // at once stay apart.
    auto check = [](auto allocator, size_t align) {
        std::vector<std::pair<unsigned char*, size_t>> live;
        for (const size_t n : {size_t(1), size_t(7), align, align + 1, size_t(100000)}) {
            unsigned char* p = allocator.allocate(n);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align << " " << n;
            // Marks the block with the low byte of its size, 160 for 100000. The marks are read
            // only after all five blocks are filled, so an overlap could show.
            std::fill(p, p + n, static_cast<unsigned char>(n));
            live.emplace_back(p, n);
        }
        for (auto [p, n] : live) {
            EXPECT_EQ(p[0], static_cast<unsigned char>(n));
            EXPECT_EQ(p[n - 1], static_cast<unsigned char>(n));
            allocator.deallocate(p, n);
        }
    };
    check(qv::aligned_allocator<unsigned char, 8>(), 8);
    check(qv::aligned_allocator<unsigned char, 16>(), 16);
    check(qv::aligned_allocator<unsigned char, 128>(), 128);
    check(qv::aligned_allocator<unsigned char, 4096>(), 4096);
}

TEST(VectorTest, CacheInsertsEmptyValuesAndKeepsThem)
{
    qv::cache<std::string, std::string> table;
    std::string& first = table["a"];
    EXPECT_TRUE(first.empty());
    first = "computed";
    // The reference taken above must survive this growth; the 1000 numbers and "a" make 1001
    // entries.
    for (int i = 0; i < 1000; ++i) // rehashes
        table[std::to_string(i)] = "x";
    EXPECT_EQ(&table["a"], &first);
    EXPECT_EQ(table["a"], "computed");
    EXPECT_EQ(table.size(), 1001u);
}

} // namespace
