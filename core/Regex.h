#pragma once
// Perl-compatible regular expressions over pcrecpp, and the small HTML text
// helpers of the mail and message code built on them.
//
// Every expression is compiled in multi-line mode ("^" and "$" match at each
// line start and end) and works on bytes (no UTF-8 mode).
#include <memory>
#include <string>
#include <string_view>

namespace pcrecpp {
class RE;
}

class Regex
{
public:
    explicit Regex(const std::string& pattern);
    // With a bound on the engine's backtracking work (steps and nesting) for
    // each search; a search that reaches it counts as no match. For
    // expressions a user types, which must not stall the window.
    Regex(const std::string& pattern, int matchLimit);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The compile error; empty when the pattern compiled.
    std::string error() const;

    std::unique_ptr<pcrecpp::RE> re;
};

class RegexSearch
{
public:
    RegexSearch();
    ~RegexSearch();
    RegexSearch(const RegexSearch&) = delete;
    RegexSearch& operator=(const RegexSearch&) = delete;

    // Whole text (full) or anywhere in it.
    bool search(std::string_view text, const Regex& expression, bool full);
    // Anywhere in the text; on success the view starts after the match.
    bool search_consume(std::string_view& text, const Regex& expression);
    // Text of capturing group index + 1 of the last search.
    std::string match(int index) const;

    struct impl;

private:
    std::unique_ptr<impl> d;
};

// Every non-overlapping match replaced by the rewrite ("\0".."\9" name the
// match and its groups, "\\" is one backslash).
std::string RegexReplace(std::string text, const Regex& expression, std::string_view rewrite);

// Plain text from simple HTML: table, row, paragraph and line breaks become
// CR LF, every other tag is removed.
std::string StripHtml(std::string text);

// Each run of blank lines (only blanks and tabs) replaced by one replacement.
std::string ReplaceEmptyLines(const std::string& text, std::string_view replacement);

// A complete HTML page with the program's style sheet around the body.
std::string ProduceHtml(std::string body);
