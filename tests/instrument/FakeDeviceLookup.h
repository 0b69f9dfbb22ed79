/*
 * Answers the item tests' lookups from two public maps, so no description files are needed and a
 * test can change the data before it asks. A table is a list of value and text pairs, which can be
 * searched by value, by text or by place in the list. An unknown table, value or bank is no error
 * here: it comes back as an empty string, -1 or false.
 */
#pragma once
// A device description for the item tests: small "CATEGORIES",
// "CATEGORIES_FULL" and "ARP_CATEGORIES" tables and one device bank.
#include "instrument/XS_DeviceLookup.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class FakeDeviceLookup : public XS_DeviceLookup
{
public:
    std::map<std::string, std::vector<std::pair<int, std::string>>> tables{
        {"CATEGORIES", {{0, "No Assign"}, {1, "Piano"}, {2, "Keyboard"}, {15, "Drum/Perc"}}},
        {"CATEGORIES_FULL", {{0, "--"}, {128, "Pf:--"}, {129, "Pf:Acoustic"}, {1920, "Dr:--"}}},
        {"ARP_CATEGORIES", {{0, "---"}, {1, "ApKb"}, {2, "ApSt"}}},
    };
    std::map<int, std::vector<std::string>> banks{{0x3F00, {"Preset One", "Preset Two"}}};

    std::string printData(int value, const std::string& table) const override
    {
        const auto t = tables.find(table);
        if (t != tables.end())
            for (const auto& [v, text] : t->second)
                if (v == value)
                    return text;
        return std::string();
    }
    // A miss gives -1 because 0 is a real value in these tables, such as "No Assign".
    int getPrintedData(const std::string& text, const std::string& table) const override
    {
        const auto t = tables.find(table);
        if (t != tables.end())
            for (const auto& [v, s] : t->second)
                if (s == text)
                    return v;
        return -1;
    }
    // Takes a place in the list, not a value: in "CATEGORIES" position 3 gives "Drum/Perc", whose
    // value is 15, and position 15 gives an empty string.
    std::string tableText(const std::string& table, int position) const override
    {
        const auto t = tables.find(table);
        if (t == tables.end() || position < 0 || size_t(position) >= t->second.size())
            return std::string();
        return t->second[size_t(position)].second;
    }
    // False means an unknown bank and leaves `name` untouched. A known bank returns true even for
    // a program outside its list: 0x3F00 with program 2 gives an empty name.
    bool bankProgramName(int bank, int program, std::string& name) const override
    {
        const auto b = banks.find(bank);
        if (b == banks.end())
            return false;
        name = program >= 0 && size_t(program) < b->second.size() ? b->second[size_t(program)] : std::string();
        return true;
    }
};
