/*
 * Checks the natural, stable order that sort() gives instruments, and that moves and reset() leave
 * the expected object holding the data.
 */
#include "audio/InstrumentFile.h"

#include <gtest/gtest.h>

TEST(InstrumentFileTest, SortIsNaturalAndKeepsZones)
{
    InstrumentFile file;
    for (const char* name : {"Str 10", "", "str 9", "Bass", "Str 9"}) {
        Instrument instrument;
        instrument.name = name;
        Keybank k;
        // The wave number is the insertion index, 0 to 4, so after sorting it tells which zone
        // travelled with which name.
        k.wave = static_cast<int>(file.instruments.size());
        instrument.keybanks.push_back(k);
        file.instruments.push_back(instrument);
    }
    file.sort();
    std::vector<std::string> names;
    std::vector<int> waves;
    for (const Instrument& i : file.instruments) {
        names.push_back(i.name);
        waves.push_back(i.keybanks.at(0).wave);
    }
    // Case is ignored, equal keys keep their order, the empty name is last.
    EXPECT_EQ(names, (std::vector<std::string>{"Bass", "str 9", "Str 9", "Str 10", ""}));
    EXPECT_EQ(waves, (std::vector<int>{3, 2, 4, 0, 1}));
}

TEST(InstrumentFileTest, MoveAndReset)
{
    InstrumentFile a;
    a.waves.emplace_back();
    a.instruments.push_back({"One", {Keybank{}}});
    InstrumentFile b;
    // Three waves already in the target: replacing them gives 1, appending would give 4.
    b.waves.resize(3);
    b = std::move(a);
    EXPECT_EQ(b.waves.size(), 1u);
    ASSERT_EQ(b.instruments.size(), 1u);
    EXPECT_EQ(b.instruments[0].name, "One");
    // Reading the source after the move is deliberate, since being left empty is part of what is
    // tested.
    EXPECT_TRUE(a.waves.empty());
    EXPECT_TRUE(a.instruments.empty());

    InstrumentFile c(std::move(b));
    EXPECT_EQ(c.instruments.size(), 1u);
    EXPECT_TRUE(b.instruments.empty());
    c.reset();
    EXPECT_TRUE(c.waves.empty());
    EXPECT_TRUE(c.instruments.empty());
}
