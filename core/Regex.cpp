/*
 * Compiles patterns through pcrecpp, searches text with them and converts between plain text and
 * simple HTML. A Regex may hold a pattern that failed to compile: search then reports no match and
 * RegexReplace returns the text unchanged. RegexSearch keeps the groups of its last search, so
 * match() must be read before the next search overwrites them. StripHtml and ReplaceEmptyLines end
 * in RegexReplace, while ProduceHtml needs only literal replacements.
 */
#include "core/Regex.h"

#include "core/StringUtils.h"
#include "core/Vector.h"

#include <pcrecpp.h>

#include <vector>

// ---------------------------------------------------------------------------

Regex::Regex(const std::string& pattern)
    : re(std::make_unique<pcrecpp::RE>(pattern, pcrecpp::RE_Options().set_multiline(true)))
{
}

Regex::Regex(const std::string& pattern, int matchLimit)
    : re(std::make_unique<pcrecpp::RE>(pattern, pcrecpp::RE_Options()
                                                    .set_multiline(true)
                                                    .set_match_limit(matchLimit)
                                                    .set_match_limit_recursion(matchLimit)))
{
}

// Defined here because the header only declares pcrecpp::RE, and unique_ptr needs the complete
// type to delete it.
Regex::~Regex() = default;

std::string Regex::error() const
{
    return re->error();
}

// ---------------------------------------------------------------------------

struct RegexSearch::impl
{
    enum SearchType { FullMatch = 0, PartialMatch = 1, FindAndConsume = 2 };

    qv::vector<std::string> groups;

    bool search(std::string_view& text, const Regex& expression, SearchType type)
    {
        const int count = expression.re->NumberOfCapturingGroups();
        if (count < 0 || !expression.error().empty())
            return false; // did not compile: the previous groups stay

        // Sized before any address is taken: pcrecpp writes each group straight into these
        // strings, so the vector must not grow afterwards.
        groups.clear();
        groups.resize(size_t(count));
        std::vector<pcrecpp::Arg> args;
        // argp points into args, so this reserve is needed: a reallocation in the loop would leave
        // the earlier pointers dangling.
        args.reserve(size_t(count));
        std::vector<const pcrecpp::Arg*> argp;
        argp.reserve(size_t(count));
        for (auto& g : groups) {
            args.emplace_back(&g);
            argp.push_back(&args.back());
        }

        const pcrecpp::StringPiece piece(text.data(), int(text.size()));
        int consumed = 0;
        const bool matched = expression.re->DoMatch(piece,
            type == FullMatch ? pcrecpp::RE::ANCHOR_BOTH : pcrecpp::RE::UNANCHORED,
            &consumed, argp.data(), count);
        if (!matched) {
            // The strings are emptied but their number stays, so match() returns empty text rather
            // than an earlier result.
            for (auto& g : groups)
                g.clear();
            return false;
        }
        // consumed counts from the start of the view to the end of the match, skipped text
        // included: "ab12cd" searched for "(\d+)" gives 4 and leaves "cd". An empty match at the
        // start removes nothing.
        if (type == FindAndConsume)
            text.remove_prefix(size_t(consumed));
        return true;
    }
};

RegexSearch::RegexSearch()
    : d(std::make_unique<impl>())
{
}

RegexSearch::~RegexSearch() = default;

bool RegexSearch::search(std::string_view text, const Regex& expression, bool full)
{
    return d->search(text, expression, full ? impl::FullMatch : impl::PartialMatch);
}

bool RegexSearch::search_consume(std::string_view& text, const Regex& expression)
{
    return d->search(text, expression, impl::FindAndConsume);
}

std::string RegexSearch::match(int index) const
{
    // The whole match is not stored, only its groups: after "(a)(b)" matched "ab", index 1 gives
    // "b" and index 2 is out of range.
    if (index < 0 || size_t(index) >= d->groups.size())
        return {};
    return d->groups[size_t(index)];
}

// ---------------------------------------------------------------------------

std::string RegexReplace(std::string text, const Regex& expression, std::string_view rewrite)
{
    if (!expression.error().empty())
        return text;
    expression.re->GlobalReplace(pcrecpp::StringPiece(rewrite.data(), int(rewrite.size())), &text);
    return text;
}

std::string StripHtml(std::string text)
{
    static const Regex tags("<[^>]*>");
    // Must come before the tags expression, which would delete these tags too and leave no line
    // break in their place.
    for (const char* breakTag : {"</table>", "</tr>", "<p/>", "<br/>"})
        qx<char>::replace(text, breakTag, "\r\n");
    return RegexReplace(std::move(text), tags, "");
}

std::string ReplaceEmptyLines(const std::string& text, std::string_view replacement)
{
    // The "+" takes a whole run as one match, and "^" starts it after the previous line's break,
    // which therefore stays: "a\n\n \nb" with the replacement "-" becomes "a\n-b". A blank last
    // line without a line break is not matched.
    static const Regex blankLines("^(?:[ \t]*(?:\r?\n|\r))+");
    return RegexReplace(text, blankLines, replacement);
}

namespace {

std::string htmlHead()
{
    struct Rule
    {
        const char* selector;
        std::vector<const char*> declarations;
    };
    static const Rule rules[] = {
        {"body",
         {"margin: 16px", "font-family: Segoe UI, Helvetica Neue, Helvetica, Arial, sans-serif",
          "font-size: 14px", "color: #30313d"}},
        {"b", {"font-weight: 600"}},
        {"div.dashed",
         {"border: 1px dashed #c1c2c5", "border-radius: 8px", "padding: 11px", "width: 430px"}},
        {"tr.sep", {"height: 11px"}},
        {"td",
         {"font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Calibri, Helvetica, Arial, sans-serif",
          "font-size: 14px", "color: #30313d", "vertical-align: middle", "background-clip: padding-box",
          "border-radius: 2px"}},
        {"td.head", {"font-size: 14px", "padding: 3px 5px 3px 5px", "background-color: #e2e3e8"}},
        {"td.white", {"padding: 3px 4px 3px 4px", "background-color: #f7f8fa"}},
        {"td.white0", {"padding: 3px 4px 3px 4px", "background-color: #f3f4f6"}},
        {"td.white1", {"padding: 3px 4px 3px 4px", "background-color: #f0f1f3"}},
    };

    std::string head = "\n<head>\n\n"
                       "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>\n\n"
                       "<style>\n\n";
    bool first = true;
    for (const Rule& rule : rules) {
        head += rule.selector;
        head += first ? " {\n" : "\n{\n";
        first = false;
        for (const char* declaration : rule.declarations) {
            head += "    ";
            head += declaration;
            head += ";\n";
        }
        head += "}\n\n";
    }
    head += "</style>\n\n</head>\n";
    return head;
}

} // namespace

std::string ProduceHtml(std::string body)
{
    static const std::string head = htmlHead();
    // The body's own line breaks become tags first. In the other order, the breaks that the loop
    // below puts before tags, which only lay out the page source, would turn into visible ones.
    qx<char>::replace(body, "\r\n", "<br/>");
    for (const char* tag : {"<table", "</table>", "<tr", "</tr>", "<td", "</td>", "<div", "</div>", "<p", "<br"})
        qx<char>::replace(body, tag, std::string("\r\n") + tag);
    return "<html>\r\n" + head + "\r\n<body>\r\n" + body + "\r\n</body>\r\n</html>\r\n";
}
