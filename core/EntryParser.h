#pragma once
// Values taken from names that follow a simple user pattern: literal text
// with placeholders in curly brackets, e.g. "{name}_{key}_{velo}". Each
// placeholder captures any text; the caller's Entry records say which
// placeholder names fill which value.
#include "core/Regex.h"
#include "core/Vector.h"

#include <optional>
#include <string>
#include <string_view>

struct Entry
{
    std::string title;             // what the value is (a column title)
    qv::vector<std::string> keys;  // placeholder names that fill it (exact)
};

class EntryParser
{
public:
    // Builds the placeholder names and the expression. The characters
    // . + ^ $ ( ) [ ] of the pattern are taken literally; * ? | and \ keep
    // their meaning. An unpaired curly bracket leaves `regex` absent; a
    // pattern that does not compile leaves it with a non-empty error().
    explicit EntryParser(std::string pattern);

    // One text per entry: the non-empty captures of the placeholders that
    // the entry lists (the later placeholder wins). All empty when the name
    // does not match or the expression is absent or invalid; `matched`, when
    // given, tells whether the name matched.
    qv::vector<std::string> parseEntries(const qv::vector<Entry>& entries, std::string_view name,
                                         bool* matched = nullptr) const;

    // The backtracking bound of the expression (see Regex).
    static constexpr int kMatchLimit = 200000;

    std::optional<Regex> regex;
    qv::vector<std::string> fields; // placeholder i is captured by group i + 1
};
