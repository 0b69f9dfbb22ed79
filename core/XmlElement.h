#pragma once
// The framework's own small XML reader and printer, and the document that
// collects several XML texts (or one indented outline file) under one root.
//
// The reader never rejects input and reports nothing: malformed text gives
// what could be read. It skips declarations, comments and processing
// instructions, keeps the text of an element as the attribute ".", and does
// not decode entities while reading; attribute() decodes them on demand and
// writes the decoded value back, so even readers of one tree must stay on
// one thread.
//
// Deeply nested trees are handled without recursion (reading, printing,
// searching and destruction), so a hostile file cannot exhaust the stack.
#include "core/StringHash.h"
#include "core/Vector.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class XmlElement
{
public:
    using attribute_map = std::unordered_map<std::string, std::string, qv::string_view_hash, qv::equal_to>;
    using child_list = qv::ptr_vector<XmlElement, qv::inline_vector<XmlElement*>>;

    XmlElement() = default;
    ~XmlElement();
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // Clears this element and parses the text into it and new descendants:
    // the first start tag fills this element itself. Always true.
    bool fromString(std::string_view text);
    // Empties the tag, removes every attribute and deletes every child; the
    // parent is kept.
    void reset();

    // Stores the text of the range, without its leading white space, as the
    // attribute "." unless an earlier text is already there.
    void parseData(const char* first, const char* last);
    // The body of a start tag: the tag up to the first white space, the
    // attributes after it.
    void setTagAndAttributes(const char* first, const char* last);
    // Replaces the attributes by the name="value" / name='value' pairs of the
    // range; the first occurrence of a name wins.
    void parseAttributes(const char* first, const char* last);

    // The decoded value ("%%", "&amp;", "&gt;", "&lt;", "&quot;" turned back
    // into their characters, in that order); the element keeps the decoded
    // text. Empty when absent.
    std::string attribute(std::string_view name) const;
    // Signed decimal value of the stored text; 0 when absent or not a number.
    int intAttribute(std::string_view name) const;
    // "0x" hexadecimal or unsigned decimal value; 0 when absent or not a number.
    int intAutoAttribute(std::string_view name) const;
    // First byte of the stored value; 0 when absent or empty.
    char charAttribute(std::string_view name) const;

    // The first element of the subtree (depth first, this element first)
    // whose tag and named attribute equal the given texts ignoring ASCII case.
    XmlElement* findElement(std::string_view tag, std::string_view name, std::string_view value) const;
    // Number of direct children whose tag is not empty.
    int nonEmptyChildren() const;

    // name="value" pairs joined by two tabs; & < > " in values are written as
    // entities, so that printing and reading again gives the same values.
    std::string printAttributes() const;
    // The element and its subtree as indented XML text; an element with an
    // empty tag prints nothing, its subtree included.
    std::string print(int depth) const;
    std::string toString() const { return print(0); }

    mutable attribute_map attributes;
    std::string tag;
    child_list children;
    XmlElement* parent = nullptr;

private:
    void deleteChildren();
};

class XmlDocument
{
public:
    XmlDocument() = default;
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // One text gives its own top element as the root; further texts put the
    // top elements under a "root" element, in the order added.
    void addString(std::string_view text);
    // addString of the whole file (an unreadable file gives an empty text).
    void addFile(const std::string& path);
    // Replaces the document by an outline file: "[name]" lines open a branch
    // whose children follow up to a "}" line, "{" lines and empty lines are
    // skipped, any other line is a leaf. Every line becomes a "node" element
    // with the attribute "name". A file that cannot be opened leaves the
    // document as it was.
    void fromTextFile(const std::string& path);

    std::unique_ptr<XmlElement> root;
};
