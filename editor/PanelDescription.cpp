/*
 * Turns attribute text from the device description into integers, sizes, flags and lists, and
 * finds elements in its tree. The readers at the top parse plain text; the desc functions look up
 * an attribute, treat a null element like a missing attribute, and pass numeric text to those
 * readers. Bad numbers are not reported but read as 0, so a caller that must tell a missing
 * attribute from a written 0 needs desc::has or desc::present.
 */
#include "editor/PanelDescription.h"

#include "core/XmlElement.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <strings.h>
#include <vector>

int ReadDescriptionInt(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // One past INT_MAX is let through because the sign is applied later: "-2147483648" needs
        // the magnitude 2147483648, which the check after the loop refuses when there is no minus.
        // Leaving at the first excess also keeps value from overflowing on long digit strings.
        if (value > int64_t(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

int ReadDescriptionSize(std::string_view text)
{
    return std::clamp(ReadDescriptionInt(text), -kMaxDescriptionSize, kMaxDescriptionSize);
}

int ReadDescriptionAutoInt(std::string_view text)
{
    int64_t value = 0;
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        for (char c : text.substr(2)) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return 0;
            value = value * 16 + d;
            if (value > INT_MAX)
                return 0;
        }
        return static_cast<int>(value);
    }
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return 0;
    }
    return static_cast<int>(value);
}

qv::vector<int> parse_values(std::string_view text)
{
    qv::vector<int> out;
    if (text.empty())
        return out;
    for (;;) {
        const auto bar = text.find('|');
        // For the last item bar is npos and substr takes the rest. "5||7" gives 5, 0, 7, and "5|"
        // gives 5, 0, since the empty tail still counts as an item.
        out.push_back(ReadDescriptionInt(text.substr(0, bar)));
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
    return out;
}

qv::vector<std::string> SplitDescriptionList(std::string_view text, char separator)
{
    qv::vector<std::string> out;
    if (text.empty())
        return out;
    for (;;) {
        const auto at = text.find(separator);
        out.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + 1);
    }
    return out;
}

namespace desc {
bool has(const XmlElement* e, std::string_view name)
{
    return e != nullptr && e->attributes.find(name) != e->attributes.end();
}

std::string text(const XmlElement* e, std::string_view name)
{
    return e != nullptr ? e->attribute(name) : std::string();
}

int integer(const XmlElement* e, std::string_view name)
{
    if (e == nullptr)
        return 0;
    const auto it = e->attributes.find(name);
    return it == e->attributes.end() ? 0 : ReadDescriptionInt(it->second);
}

int size(const XmlElement* e, std::string_view name)
{
    return std::clamp(integer(e, name), -kMaxDescriptionSize, kMaxDescriptionSize);
}

int present(const XmlElement* e, std::string_view name, int fallback)
{
    // A present but malformed attribute gives 0, not the fallback.
    return has(e, name) ? integer(e, name) : fallback;
}

bool flag(const XmlElement* e, std::string_view name)
{
    // "-1" sets the flag, while the word "true" reads as 0 and leaves it clear.
    return integer(e, name) != 0;
}

int autoInteger(const XmlElement* e, std::string_view name)
{
    if (e == nullptr)
        return 0;
    const auto it = e->attributes.find(name);
    return it == e->attributes.end() ? 0 : ReadDescriptionAutoInt(it->second);
}
} // namespace desc

namespace {
template <class Match>
const XmlElement* findDepthFirst(const XmlElement* root, Match match)
{
    if (root == nullptr)
        return nullptr;
    std::vector<const XmlElement*> stack{root};
    while (!stack.empty()) {
        const XmlElement* e = stack.back();
        stack.pop_back();
        if (match(*e))
            return e;
        // Pushed last to first, so the first child is popped next and elements are visited in
        // document order.
        for (std::size_t k = e->children.size(); k-- > 0;)
            stack.push_back(e->children[k]);
    }
    return nullptr;
}
} // namespace

const XmlElement* FindNamedElement(const XmlElement* root, std::string_view tag, std::string_view name)
{
    if (const XmlElement* e = findDepthFirst(root, [&](const XmlElement& e) {
            return e.tag == tag && desc::has(&e, "name") && e.attribute("name") == name;
        }))
        return e;
    // Runs only after the exact pass has covered the whole tree, so "Main" further down wins over
    // an earlier "MAIN".
    return findDepthFirst(root, [&](const XmlElement& e) {
        if (e.tag != tag || !desc::has(&e, "name"))
            return false;
        const std::string n = e.attribute("name");
        // Equal sizes come first because a string_view need not end in a null character; the
        // length then bounds strncasecmp within both texts.
        return n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0;
    });
}
