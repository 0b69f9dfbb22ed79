#pragma once
// The framework's INI reader and the small printer of INI sections.
//
// A section holds keyed values ("key=value", the first value of a key wins)
// and a numbered list ("=value" lines append; a key of digits places a value
// at that position). Besides sections and ";" comments the format has group
// lines (".text") that tag the sections after them, the key "Total" that
// announces the list's length, and "_include=Title" that appends a copy of an
// earlier section's list. Nothing is trimmed and nothing is reported.
#include "core/StringHash.h"
#include "core/Vector.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class IniSection
{
public:
    IniSection(const std::string& title, const std::string& group);
    IniSection(const IniSection& other) = default;
    IniSection& operator=(const IniSection& other) = default;

    // The value of the key; empty when absent.
    std::string stringValue(std::string_view key) const;
    // The numbered value at the position; empty when out of range.
    std::string intValue(int position) const;
    // Pads the list with empty values up to `position` when it is shorter,
    // then appends the value (so a list already longer gets it at its end).
    void addInt(int position, std::string_view value);

    std::string printTitle() const;                // "[title]\n"
    std::string printLine(int position) const;     // "=value\n", empty when out of range
    std::string printLine(std::string_view key) const; // "key=value\n", empty when absent

    std::unordered_map<std::string, std::string, qv::string_view_hash, qv::equal_to> values;
    qv::vector<std::string> intValues;
    std::string title;
    std::string group;
};

class IniFile
{
public:
    // Positions of digit keys and "Total" values above this are ignored, so
    // that one line cannot make a section reserve or pad billions of values.
    static constexpr long long max_position = 65536;
    // The most numbered values "_include" lines may add in one text.
    static constexpr long long max_included = 1 << 20;

    // False for an empty text; otherwise parses it into `sections` (a section
    // replaces any earlier one of the same title) and returns true.
    bool addString(std::string_view text);
    // addString of the whole file; false when it is missing, unreadable or empty.
    bool addFile(const std::string& path);
    // Titles of all sections whose group text equals `group`, in map order.
    qv::vector<std::string> getSectionNames(const std::string& group) const;

    std::unordered_map<std::string, std::unique_ptr<IniSection>, qv::string_view_hash, qv::equal_to> sections;
};
