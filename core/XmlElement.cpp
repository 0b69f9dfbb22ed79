/*
 * Turns XML text into a tree of elements, prints such a tree, and gathers several texts or one
 * outline file under a single root. fromString cuts the text at '<' and '>', hands start tags to
 * setTagAndAttributes and the text before an end tag to parseData. Each element owns its children,
 * while the parent pointer is a plain back link that must be set alongside. Deletion, search and
 * printing keep explicit work lists, so depth costs heap and not stack. Values stay undecoded
 * until attribute() is asked for them.
 */
#include "core/XmlElement.h"

#include "core/BufferT.h"
#include "core/FileAccess.h"
#include "core/StringUtils.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Indentation stops growing at this depth, so that printing a pathologically
// deep tree stays linear in its size.
constexpr int kMaxIndent = 64;

bool isSpace(char c)
{
    return qv::detail::is_space[static_cast<unsigned char>(c)] != 0;
}

void appendEscaped(std::string& out, std::string_view value)
{
    // One pass over the source, so the '&' of an entity just written is not escaped again. An
    // apostrophe can stay, as printed values stand in double quotes.
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// Start tag text after the name: the name ends at the first white space, the
// attributes begin after that character.
const char* findSpace(const char* first, const char* last)
{
    while (first != last && !isSpace(*first))
        ++first;
    return first;
}

} // namespace

// ---------------------------------------------------------------------------

XmlElement::~XmlElement()
{
    // Must run before the member `children` is destroyed, whose own destructor would delete the
    // children one inside the other.
    deleteChildren();
}

void XmlElement::deleteChildren()
{
    // Detach whole levels onto a work list so that no destructor recurses.
    std::vector<XmlElement*> pending(children.begin(), children.end());
    // The pointers now belong to `pending`; clearing through container() forgets them without
    // deleting.
    children.container().clear();
    while (!pending.empty()) {
        XmlElement* e = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), e->children.begin(), e->children.end());
        e->children.container().clear();
        delete e;
    }
}

void XmlElement::reset()
{
    // fromString takes the empty tag as the sign that no start tag has filled this element yet.
    tag.clear();
    attributes.clear();
    deleteChildren();
}

bool XmlElement::fromString(std::string_view text)
{
    reset();
    if (text.empty())
        return true;

    XmlElement* current = this;
    const char* const end = text.data() + text.size();
    const char* pos = text.data();
    // The parent of the current element, never leaving this element's subtree.
    auto up = [this](XmlElement* e) { return (e == this || !e->parent) ? e : e->parent; };

    for (;;) {
        const char* lt = static_cast<const char*>(std::memchr(pos, '<', size_t(end - pos)));
        if (!lt)
            break;
        // The first '>' ends the tag even inside quotes, so a value has to carry it as "&gt;",
        // which is how appendEscaped writes it.
        const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(end - lt - 1)));
        if (!gt)
            break;
        const char* previous = pos;
        pos = gt + 1;
        const char* first = lt + 1;
        const char* last = gt;
        if (first == last || *first == '!' || *first == '?')
            continue;
        if (*first == '/') {
            // Only text directly before an end tag is kept: in "<a>x<b/>y</a>" the "x" is passed
            // over at b, and "y" becomes the text of a. The name in the end tag is not compared;
            // it closes the current element.
            current->parseData(previous, lt);
            current = up(current);
            continue;
        }
        // The range is not empty here, so last[-1] exists. Dropping the slash keeps it out of the
        // tag name.
        const bool selfClosing = last[-1] == '/';
        if (selfClosing)
            --last;
        // With "<a/><b/>" the first tag fills this element and, since `up` stops here, b becomes
        // its child.
        if (tag.empty()) {
            setTagAndAttributes(first, last);
        } else {
            auto* child = new XmlElement;
            child->setTagAndAttributes(first, last);
            child->parent = current;
            current->children.push_back(child);
            current = child;
        }
        if (selfClosing)
            current = up(current);
    }
    return true;
}

void XmlElement::parseData(const char* first, const char* last)
{
    while (first != last && isSpace(*first))
        ++first;
    if (first == last)
        return;
    attributes.try_emplace(".", first, last);
}

void XmlElement::setTagAndAttributes(const char* first, const char* last)
{
    const char* space = findSpace(first, last);
    tag.assign(first, space);
    if (space != last)
        parseAttributes(space + 1, last);
}

void XmlElement::parseAttributes(const char* first, const char* last)
{
    attributes.clear();
    const char* p = first;
    for (;;) {
        while (p != last && isSpace(*p))
            ++p;
        if (p == last)
            return;
        // The name is everything up to '=', blanks before the sign included. A pair that is cut
        // short ends the reading; the pairs found so far stay.
        const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(last - p)));
        if (!eq)
            return;
        const char* q = eq + 1;
        while (q != last && *q != '"' && *q != '\'')
            ++q;
        if (q == last)
            return;
        const char* close = static_cast<const char*>(std::memchr(q + 1, *q, size_t(last - q - 1)));
        if (!close)
            return;
        attributes.try_emplace(std::string(p, eq), q + 1, close);
        p = close + 1;
    }
}

// ---------------------------------------------------------------------------

std::string XmlElement::attribute(std::string_view name) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return {};
    // A reference into the mutable map: the replacements below change the stored text, which later
    // number reads and printing then see.
    std::string& value = it->second;
    qx<char>::replace(value, "%%", "%");
    qx<char>::replace(value, "&amp;", "&");
    qx<char>::replace(value, "&gt;", ">");
    qx<char>::replace(value, "&lt;", "<");
    qx<char>::replace(value, "&quot;", "\"");
    return value;
}

int XmlElement::intAttribute(std::string_view name) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return 0;
    std::string_view v = it->second;
    const bool negative = !v.empty() && v.front() == '-';
    if (negative)
        v.remove_prefix(1);
    // Unsigned, so too many digits wrap modulo 2^32 instead of overflowing an int. "-12" gives 12,
    // then 0 - 12 wraps to 4294967284, which converts to -12; "4294967295" gives -1.
    uint32_t value = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10u + uint32_t(c - '0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

int XmlElement::intAutoAttribute(std::string_view name) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return 0;
    const std::string_view v = it->second;
    uint32_t value = 0;
    // The prefix must be lower case: "0X10" goes to the decimal loop, where 'X' makes the result
    // 0. A minus sign gives 0 there too.
    if (v.size() >= 2 && v[0] == '0' && v[1] == 'x') {
        for (char c : v.substr(2))
            value = value * 16u + qv::detail::hex_values[static_cast<unsigned char>(c)];
        return static_cast<int32_t>(value);
    }
    for (char c : v) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10u + uint32_t(c - '0');
    }
    return static_cast<int32_t>(value);
}

char XmlElement::charAttribute(std::string_view name) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end() || it->second.empty())
        return 0;
    return it->second.front();
}

XmlElement* XmlElement::findElement(std::string_view tagName, std::string_view name, std::string_view value) const
{
    std::vector<const XmlElement*> pending{this};
    while (!pending.empty()) {
        const XmlElement* e = pending.back();
        pending.pop_back();
        // An absent attribute reads as empty, so an empty `value` also matches elements without
        // it.
        const std::string found = e->attribute(name);
        if (qv::l_iequals(e->tag, tagName) && qv::l_iequals(found, value))
            return const_cast<XmlElement*>(e);
        // Pushed last to first, so the first child is popped next and its subtree is searched
        // before its siblings.
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
            pending.push_back(*it);
    }
    return nullptr;
}

int XmlElement::nonEmptyChildren() const
{
    int n = 0;
    for (const XmlElement* c : children)
        if (!c->tag.empty())
            ++n;
    return n;
}

// ---------------------------------------------------------------------------

std::string XmlElement::printAttributes() const
{
    std::string out;
    bool first = true;
    for (const auto& [name, value] : attributes) {
        if (!first)
            out += "\t\t";
        first = false;
        out += name;
        out += "=\"";
        appendEscaped(out, value);
        out += '"';
    }
    return out;
}

std::string XmlElement::print(int depth) const
{
    std::string out;
    struct Frame
    {
        const XmlElement* e;
        int depth;
        size_t next; // index of the next child to print
    };
    std::vector<Frame> stack;
    auto indent = [&out](int d) { out.append(size_t(d < 0 ? 0 : (d > kMaxIndent ? kMaxIndent : d)), '\t'); };
    auto open = [&](const XmlElement* e, int d) {
        if (e->tag.empty())
            return;
        const std::string attrs = e->printAttributes();
        // An element with children starts after an extra line break: a root r with one leaf a
        // prints as an empty line, "<r>", a tab with "<a/>", and "</r>", each on its own line.
        if (!e->children.empty())
            out += '\n';
        indent(d);
        out += '<';
        out += e->tag;
        if (!attrs.empty()) {
            out += ' ';
            out += attrs;
        }
        out += e->children.empty() ? "/>\n" : ">\n";
        if (!e->children.empty())
            stack.push_back({e, d, 0});
    };

    open(this, depth);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.e->children.size()) {
            const XmlElement* child = f.e->children[f.next++];
            const int d = f.depth + 1;
            open(child, d); // may grow the stack and move f
            continue;
        }
        indent(f.depth);
        out += "</";
        out += f.e->tag;
        out += ">\n";
        stack.pop_back();
    }
    return out;
}

// ---------------------------------------------------------------------------

XmlDocument::~XmlDocument() = default;

void XmlDocument::addString(std::string_view text)
{
    if (!root) {
        root = std::make_unique<XmlElement>();
        root->fromString(text);
        return;
    }
    // A top element already called "root" serves as the collector, so wrapping happens once at
    // most: "<a/>" then "<b/>" gives root with a and b, and a third text is appended beside them.
    if (root->tag != "root") {
        auto wrapper = std::make_unique<XmlElement>();
        wrapper->fromString("<root/>");
        root->parent = wrapper.get();
        // release() hands the old top element over to the list; otherwise two owners would delete
        // it.
        wrapper->children.push_back(root.release());
        root = std::move(wrapper);
    }
    auto* element = new XmlElement;
    element->fromString(text);
    element->parent = root.get();
    root->children.push_back(element);
}

void XmlDocument::addFile(const std::string& path)
{
    addString(qv::file_to_string(path));
}

namespace {

// Reads outline lines into `top` and its branches until the "}" that closes
// `top` or the end of the file. Lines longer than the buffer are read in
// pieces, each taken as a line of its own.
void LoadSubtree(qv::file& file, XmlElement* top)
{
    char buffer[1024];
    XmlElement* current = top;
    while (std::fgets(buffer, sizeof buffer, file.get())) {
        std::string line(buffer, std::strlen(buffer));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        qx<char>::trim(line);
        if (line.empty() || line.front() == '{')
            continue;
        // At `top` the brace ends the reading, whatever follows in the file; deeper down it closes
        // the branch. The lines "[A]", "{", "b", "}", "c" give A holding b, then c beside A.
        if (line.front() == '}') {
            if (current == top)
                return;
            current = current->parent;
            continue;
        }
        const bool branch = line.front() == '[';
        if (branch) {
            const size_t b = line.find_first_not_of('[');
            if (b == std::string::npos) {
                line.clear();
            } else {
                // "[abc]" gives b = 1 and e = 3, so length 3. For "[]" b is 1 and e is 0, so
                // length 0; e cannot fall below b - 1, where a '[' stands.
                const size_t e = line.find_last_not_of(']');
                line = line.substr(b, e - b + 1);
            }
        }
        for (char& c : line)
            if (c == '\'' || c == '"')
                c = '`';
        auto* node = new XmlElement;
        node->tag = "node";
        node->attributes.emplace("name", std::move(line));
        node->parent = current;
        current->children.push_back(node);
        if (branch)
            current = node;
    }
}

} // namespace

void XmlDocument::fromTextFile(const std::string& path)
{
    qv::file file(path, "r");
    if (!file)
        return;
    // The tree is built aside and replaces the old one only at the end, which deletes the former
    // root.
    auto top = std::make_unique<XmlElement>();
    top->fromString("<root/>");
    LoadSubtree(file, top.get());
    root = std::move(top);
}
