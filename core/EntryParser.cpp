/*
 * Turns a user's pattern into a regular expression with one capture group per placeholder, then
 * hands the captures to the entries that list the placeholder's name. The constructor fixes the
 * order of `fields`, on which parseEntries relies to pair names with groups.
 */
#include "core/EntryParser.h"

#include "core/StringUtils.h"

#include <algorithm>

namespace {

const Regex& placeholder()
{
    static const Regex re("\\{([^\\}]*)\\}");
    return re;
}

} // namespace

EntryParser::EntryParser(std::string pattern)
{
    const Regex& ph = placeholder();
    RegexSearch search;
    // A view into `pattern`, so the names must be collected before the replacements below change
    // that string; this also keeps them unescaped.
    std::string_view rest = pattern;
    while (search.search_consume(rest, ph))
        fields.push_back(search.match(0));

    for (const auto& [what, with] : {std::pair{".", "\\."}, {"+", "\\+"}, {"^", "\\^"}, {"$", "\\$"},
                                     {"(", "\\("}, {")", "\\)"}, {"[", "\\["}, {"]", "\\]"}})
        qx<char>::replace(pattern, what, with);

    // Inserted after the user's own parentheses were escaped, so these are the only groups:
    // "{name}.{key}" becomes "(.*)\.(.*)".
    std::string expression = RegexReplace(std::move(pattern), ph, "(.*)");
    if (expression.find_first_of("{}") != std::string::npos)
        return;
    // The pattern is typed by the user and re-applied as it is typed: a
    // runaway backtrack ("{name}*" on a title it does not match) stops at
    // the limit and counts as no match.
    regex.emplace(expression, kMatchLimit);
}

qv::vector<std::string> EntryParser::parseEntries(const qv::vector<Entry>& entries, std::string_view name,
                                                  bool* matched) const
{
    qv::vector<std::string> result(entries.size());
    if (matched)
        *matched = false;
    if (!regex || !regex->error().empty())
        return result;
    RegexSearch search;
    if (!search.search(name, *regex, false))
        return result;
    if (matched)
        *matched = true;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string text = search.match(int(i));
        if (text.empty())
            continue;
        for (size_t j = 0; j < entries.size(); ++j) {
            const auto& keys = entries[j].keys;
            // Only the first entry that lists the name receives the text, even if a later one
            // lists it too.
            if (std::find(keys.begin(), keys.end(), fields[i]) != keys.end()) {
                result[j] = std::move(text);
                break;
            }
        }
    }
    return result;
}
