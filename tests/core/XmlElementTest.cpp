// The XML reader and printer, documents of several texts and outline files.
#include "core/XmlElement.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Expects success even for empty or cut-off text, because the reader reports true for those as
// well. Keep the returned element alive while using pointers into its tree.
std::unique_ptr<XmlElement> parse(std::string_view text)
{
    auto e = std::make_unique<XmlElement>();
    EXPECT_TRUE(e->fromString(text));
    return e;
}

// Tells a missing attribute from an empty one, which attribute() cannot do since it gives "" for
// both.
bool has(const XmlElement& e, std::string_view name)
{
    return e.attributes.find(name) != e.attributes.end();
}

// Same tags and children, recursively, and every value stored in `a` comes
// back from `b` through attribute().
void expectSameTree(const XmlElement& a, const XmlElement& b, const std::string& where = "")
{
    // The path in `where` grows by one tag per level, so a failure names the element it came from.
    EXPECT_EQ(a.tag, b.tag) << where;
    // Equal counts, together with each name of `a` being found in `b`, mean that both hold the
    // same names.
    ASSERT_EQ(a.attributes.size(), b.attributes.size()) << where << "/" << a.tag;
    for (const auto& [name, value] : a.attributes) {
        ASSERT_TRUE(has(b, name)) << where << "/" << a.tag << " @" << name;
        // The left side is the raw stored value and the right side is decoded, so `a` must already
        // hold decoded text. Each value of `b` is decoded once here, which also changes what `b`
        // stores.
        EXPECT_EQ(value, b.attribute(name)) << where << "/" << a.tag << " @" << name;
    }
    ASSERT_EQ(a.children.size(), b.children.size()) << where << "/" << a.tag;
    for (size_t i = 0; i < a.children.size(); ++i)
        expectSameTree(*a.children[i], *b.children[i], where + "/" + a.tag);
}

} // namespace

TEST(XmlElement, EmptyText)
{
    auto e = parse("");
    EXPECT_TRUE(e->tag.empty());
    EXPECT_TRUE(e->attributes.empty());
    EXPECT_TRUE(e->children.empty());
}

TEST(XmlElement, DeclarationAndCommentAreSkipped)
{
    auto e = parse("<?xml version=\"1.0\"?>\n<!-- comment -->\n<a x='1'>hi</a>");
    EXPECT_EQ(e->tag, "a");
    // The element's text is stored as an attribute named ".", which makes two together with x.
    EXPECT_EQ(e->attributes.size(), 2u);
    EXPECT_EQ(e->attribute("x"), "1");
    EXPECT_EQ(e->attribute("."), "hi");
    EXPECT_TRUE(e->children.empty());
}

TEST(XmlElement, ChildrenInDocumentOrder)
{
    auto e = parse("<a><b/><c></c></a>");
    ASSERT_EQ(e->children.size(), 2u);
    EXPECT_EQ(e->children[0]->tag, "b");
    EXPECT_EQ(e->children[1]->tag, "c");
    EXPECT_EQ(e->children[0]->parent, e.get());
    EXPECT_EQ(e->nonEmptyChildren(), 2);
    EXPECT_EQ(e->parent, nullptr);
}

TEST(XmlElement, TextRules)
{
    // Text of white space alone stores no "." at all. Otherwise leading white space is dropped and
    // trailing white space stays.
    EXPECT_FALSE(has(*parse("<a> \n\t \n</a>"), "."));
    EXPECT_EQ(parse("<a>  text  </a>")->attribute("."), "text  ");
    // Only text right before an end tag counts; the first text wins.
    auto e = parse("<a>x<b/>y</a>");
    EXPECT_EQ(e->attribute("."), "y");
    e = parse("<a><b>in</b>tail</a>");
    EXPECT_EQ(e->attribute("."), "tail");
    EXPECT_EQ(e->children[0]->attribute("."), "in");
    // Entities are not decoded while reading.
    e = parse("<a>1 &lt; 2</a>");
    // Reads the map directly, because attribute() would decode the entity.
    EXPECT_EQ(e->attributes["."], "1 &lt; 2");
}

TEST(XmlElement, AttributeParsing)
{
    // The first of two equal names wins, and either kind of quote may enclose a value that
    // contains the other kind.
    auto e = parse("<a x='1' x='2' y=\"it's\" z='say \"hi\"'/>");
    EXPECT_EQ(e->attribute("x"), "1");
    EXPECT_EQ(e->attribute("y"), "it's");
    EXPECT_EQ(e->attribute("z"), "say \"hi\"");
    // An unquoted value makes its name take the next quoted value.
    e = parse("<a b=1 c='2'/>");
    // The 1 is skipped and b takes '2', so c never gets an entry.
    EXPECT_EQ(e->attribute("b"), "2");
    EXPECT_FALSE(has(*e, "c"));
    // White space before "=" stays part of the name.
    e = parse("<a n ='v'/>");
    EXPECT_TRUE(has(*e, "n "));
    // A missing closing quote ends the attribute list.
    e = parse("<a p='1' q='2/>");
    EXPECT_EQ(e->attribute("p"), "1");
    EXPECT_FALSE(has(*e, "q"));
}

TEST(XmlElement, AttributeDecodingRewritesTheStoredValue)
{
    auto e = parse("<a v='&amp;amp;' w='&amp;lt;' p='50%%' q='&quot;x&quot;'/>");
    // Each call decodes one level and stores the result, so the same name gives "&amp;" first and
    // "&" on the next call. The order of these lines matters.
    EXPECT_EQ(e->attribute("v"), "&amp;");
    EXPECT_EQ(e->attributes["v"], "&amp;");
    EXPECT_EQ(e->attribute("v"), "&");
    // One call is enough here because &amp; is replaced before &lt;: "&amp;lt;" becomes "&lt;" and
    // then "<".
    EXPECT_EQ(e->attribute("w"), "<");
    EXPECT_EQ(e->attribute("p"), "50%");
    EXPECT_EQ(e->attribute("q"), "\"x\"");
    EXPECT_EQ(e->attribute("missing"), "");
}

TEST(XmlElement, Numbers)
{
    // Each row has the text, the result of intAttribute and the result of intAutoAttribute. The
    // first takes decimal digits with an optional minus and gives 0 for anything else. The second
    // takes plain digits or hex after a lower-case "0x", and no sign: "0x1F" is 16 + 15 = 31. Too
    // large values keep their low 32 bits, so 4294967297, which is 2^32 + 1, gives 1 and
    // 0xFFFFFFFF gives -1. In "0xZ1" the Z adds nothing.
    const struct { const char* value; int asInt; int asAuto; } rows[] = {
        {"-12", -12, 0},  {"12a", 0, 0},      {"", 0, 0},          {"-", 0, 0},
        {"0x1F", 0, 31},  {"0X1F", 0, 0},     {"0x", 0, 0},        {"-5", -5, 0},
        {"0xZ1", 0, 1},   {"42", 42, 42},     {"0xFFFFFFFF", 0, -1}, {"4294967297", 1, 1},
        {"0xff", 0, 255}, {" 1", 0, 0},
    };
    for (const auto& r : rows) {
        XmlElement e;
        e.attributes["n"] = r.value;
        EXPECT_EQ(e.intAttribute("n"), r.asInt) << r.value;
        EXPECT_EQ(e.intAutoAttribute("n"), r.asAuto) << r.value;
    }
    XmlElement e;
    // A missing attribute reads as 0 in all three forms, just as an empty one does.
    EXPECT_EQ(e.intAttribute("n"), 0);
    EXPECT_EQ(e.intAutoAttribute("n"), 0);
    EXPECT_EQ(e.charAttribute("n"), 0);
    e.attributes["c"] = "xyz";
    e.attributes["d"] = "";
    EXPECT_EQ(e.charAttribute("c"), 'x');
    EXPECT_EQ(e.charAttribute("d"), 0);
}

TEST(XmlElement, FindElementIgnoresAsciiCase)
{
    auto e = parse("<desc><panel name='Other'/><group><PANEL name='Main' id='7'/></group></desc>");
    // The search passes the panel named Other and goes down into the group; tag and value both
    // match in spite of their case.
    XmlElement* p = e->findElement("PANEL", "name", "main");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->attribute("id"), "7");
    EXPECT_EQ(e->findElement("panel", "name", "none"), nullptr);
    // Empty name and value: the first element with the tag.
    EXPECT_EQ(e->findElement("panel", "", ""), e->children[0]);
    EXPECT_EQ(e->findElement("group", "", ""), e->children[1]);
    // The element itself comes first.
    EXPECT_EQ(e->findElement("DESC", "", ""), e.get());
    // Non-ASCII texts compare exactly.
    auto u = parse("<a n='\xC3\x84' />");
    // These bytes are the UTF-8 forms of a capital and a small A with diaeresis. They stay
    // different, while the plain letter of the tag still matches in either case.
    EXPECT_EQ(u->findElement("a", "n", "\xC3\xA4"), nullptr);
    EXPECT_EQ(u->findElement("A", "n", "\xC3\x84"), u.get());
}

TEST(XmlElement, MalformedInputKeepsWhatWasRead)
{
    // The tag of c has no ">", so it adds no child, and the unclosed a is kept with what it had.
    auto e = parse("<a><b/><c x='1'");
    EXPECT_EQ(e->tag, "a");
    ASSERT_EQ(e->children.size(), 1u);
    EXPECT_EQ(e->children[0]->tag, "b");
    // A second top-level element becomes a child of the first; surplus and
    // mismatched end tags only close the current element.
    e = parse("<a/><b/></x></y><c/>");
    EXPECT_EQ(e->tag, "a");
    ASSERT_EQ(e->children.size(), 2u);
    EXPECT_EQ(e->children[0]->tag, "b");
    EXPECT_EQ(e->children[1]->tag, "c");
    // Here </x> closes c, so t lies directly in b; </y> then stores it as b's text and closes b.
    e = parse("<a><b><c></x>t</y></a>");
    ASSERT_EQ(e->children.size(), 1u);
    EXPECT_EQ(e->children[0]->children[0]->tag, "c");
    // A comment holding ">" ends at its first ">".
    e = parse("<a><!-- x > y --></a>");
    // The comment is taken to end after "x >", which leaves " y -->" as ordinary text before the
    // end tag.
    EXPECT_EQ(e->attribute("."), "y -->");
}

TEST(XmlElement, ResetKeepsParent)
{
    auto e = parse("<a><b x='1'><c/></b></a>");
    XmlElement* b = e->children[0];
    // Only the content goes: b stays in its parent's list, but without a tag it no longer counts
    // as a non-empty child.
    b->reset();
    EXPECT_TRUE(b->tag.empty());
    EXPECT_TRUE(b->attributes.empty());
    EXPECT_TRUE(b->children.empty());
    EXPECT_EQ(b->parent, e.get());
    EXPECT_EQ(e->nonEmptyChildren(), 0);
    // Parsing into an attached element stays inside it.
    b->fromString("<b/></b></b><d/>");
    EXPECT_EQ(b->parent, e.get());
    ASSERT_EQ(b->children.size(), 1u);
    EXPECT_EQ(e->children.size(), 1u);
}

TEST(XmlElement, PrintFormat)
{
    auto e = parse("<a x='1'><b/><c y='2'><d/></c></a>");
    // An element with children is preceded by an extra newline, a childless one is not. Attributes
    // are printed in double quotes whichever kind they were read with.
    EXPECT_EQ(e->toString(), "\n<a x=\"1\">\n\t<b/>\n\n\t<c y=\"2\">\n\t\t<d/>\n\t</c>\n</a>\n");
    // The argument is the number of tabs to indent by; a negative one counts as 0.
    EXPECT_EQ(e->children[0]->print(3), "\t\t\t<b/>\n");
    EXPECT_EQ(e->children[0]->print(-2), "<b/>\n");
    // Two attributes are joined by two tabs, in the map's order.
    auto two = parse("<t p='1' q='2'/>");
    const std::string attrs = two->printAttributes();
    EXPECT_TRUE(attrs == "p=\"1\"\t\tq=\"2\"" || attrs == "q=\"2\"\t\tp=\"1\"") << attrs;
    // An empty tag prints nothing, children included.
    XmlElement empty;
    empty.children.push_back(new XmlElement);
    empty.children[0]->tag = "x";
    EXPECT_EQ(empty.toString(), "");
    auto withEmptyChild = parse("<a><b/></a>");
    // The child now prints nothing, but a still has one in its list and so keeps separate start
    // and end tags.
    withEmptyChild->children[0]->tag.clear();
    EXPECT_EQ(withEmptyChild->toString(), "\n<a>\n</a>\n");
}

TEST(XmlElement, PrintThenReadGivesTheSameTree)
{
    // Values holding the characters that would cut a tag when printed raw,
    // set directly and after attribute() decoded them from a source text.
    XmlElement built;
    built.tag = "root";
    auto* child = new XmlElement;
    child->tag = "item";
    child->attributes["quote"] = "say \"hi\"";
    child->attributes["angle"] = "a > b < c";
    child->attributes["amp"] = "R&B & more";
    child->attributes["."] = "text & <more>";
    // A tree built by hand has to set the parent itself; adding to the children list does not.
    child->parent = &built;
    built.children.push_back(child);

    auto reread = parse(built.toString());
    expectSameTree(built, *reread);

    auto decoded = parse("<a v='1 &gt; 0 &amp;&amp; b &lt; c' w='&quot;q&quot;' t='&amp;amp;'><b>x &amp; y</b></a>");
    // Called for its effect: it replaces the stored text with the decoded one, which
    // expectSameTree needs on its left side. After this t holds "&amp;", and printing has to
    // escape that "&" again, or reading it back would give just "&".
    for (const char* name : {"v", "w", "t"})
        decoded->attribute(name);
    decoded->children[0]->attribute(".");
    EXPECT_EQ(decoded->attributes["v"], "1 > 0 && b < c");
    auto again = parse(decoded->toString());
    expectSameTree(*decoded, *again);
    // This is the second decoding of v, harmless because no entity is left in it. The same repeat
    // on t would turn "&amp;" into "&".
    EXPECT_EQ(again->attribute("v"), "1 > 0 && b < c");
    EXPECT_EQ(again->attribute("w"), "\"q\"");
}

TEST(XmlElement, DeepNestingWithoutRecursion)
{
    // Deep enough that one call per level could exhaust the stack, so reading, searching, printing
    // and destroying must all work without recursion.
    const int depth = 100000;
    std::string text;
    text.reserve(size_t(depth) * 4 + 16);
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    // None of the <e> tags is closed, so each lies in the one before and the leaf is 100000 steps
    // below the top element.
    text += "<leaf id='x'/>";
    auto e = parse(text);
    const XmlElement* deepest = e.get();
    int levels = 0;
    while (!deepest->children.empty()) {
        deepest = deepest->children[0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(deepest->tag, "leaf");

    EXPECT_EQ(e->findElement("leaf", "id", "x"), deepest);
    // A search without a match has to visit the whole chain and come back out of it.
    EXPECT_EQ(e->findElement("none", "", ""), nullptr);

    const std::string printed = e->toString();
    // The limit allows 80 characters for each of two lines per level, 16 million in all. One more
    // tab at each level would come to about 10 billion.
    EXPECT_LT(printed.size(), size_t(depth) * 2 * 80); // indentation stops growing
    auto reread = parse(printed);
    EXPECT_EQ(reread->findElement("leaf", "id", "x")->attribute("id"), "x");
    // Frees both deep trees within the test, so their destructors are put to the same trial.
    e.reset();
    reread.reset();

    XmlDocument doc;
    doc.addString(text);
    // The second text moves the first deep tree under a new root element, and both are destroyed
    // with the document.
    doc.addString(text);
    EXPECT_EQ(doc.root->tag, "root");
}

TEST(XmlDocument, SeveralTexts)
{
    XmlDocument doc;
    doc.addString("<a/>");
    ASSERT_TRUE(doc.root);
    EXPECT_EQ(doc.root->tag, "a");
    // The first text was the root itself. The second puts both under a new element tagged "root",
    // and later ones are appended to that one.
    doc.addString("<b/>");
    EXPECT_EQ(doc.root->tag, "root");
    ASSERT_EQ(doc.root->children.size(), 2u);
    EXPECT_EQ(doc.root->children[0]->tag, "a");
    EXPECT_EQ(doc.root->children[1]->tag, "b");
    EXPECT_EQ(doc.root->children[0]->parent, doc.root.get());
    doc.addString("<c/>");
    ASSERT_EQ(doc.root->children.size(), 3u);
    EXPECT_EQ(doc.root->children[2]->tag, "c");
    EXPECT_EQ(doc.root->children[2]->parent, doc.root.get());
    // An empty text adds an element with an empty tag.
    doc.addString("");
    ASSERT_EQ(doc.root->children.size(), 4u);
    EXPECT_EQ(doc.root->children[3]->tag, "");
    EXPECT_EQ(doc.root->nonEmptyChildren(), 3);

    XmlDocument own;
    own.addString("<root x='1'/>");
    // A top element already tagged "root" serves as the container, so it is not wrapped again and
    // keeps its own attributes.
    own.addString("<b/>");
    EXPECT_EQ(own.root->attribute("x"), "1");
    ASSERT_EQ(own.root->children.size(), 1u);
    EXPECT_EQ(own.root->children[0]->tag, "b");
}

TEST(XmlDocument, AddFile)
{
    testsupport::TempDir dir;
    XmlDocument doc;
    doc.addFile(dir.write("d.xml", "<device name='Zodover'><panel/></device>"));
    ASSERT_TRUE(doc.root);
    EXPECT_EQ(doc.root->attribute("name"), "Zodover");
    // A file that cannot be read acts like an empty text: it adds an element without a tag, and
    // the device still moves under a new root.
    doc.addFile(dir.file("missing.xml"));
    EXPECT_EQ(doc.root->tag, "root");
    ASSERT_EQ(doc.root->children.size(), 2u);
    EXPECT_EQ(doc.root->children[1]->tag, "");
}

TEST(XmlDocument, OutlineFile)
{
    testsupport::TempDir dir;
    XmlDocument doc;
    // A name in brackets opens a node that takes the following lines until "}". The "{" line makes
    // no node of its own.
    doc.fromTextFile(dir.write("tree.txt", "[Strings]\n{\nViolin\nCello\n}\nPiano\n"));
    ASSERT_TRUE(doc.root);
    EXPECT_EQ(doc.root->tag, "root");
    ASSERT_EQ(doc.root->children.size(), 2u);
    const XmlElement* strings = doc.root->children[0];
    EXPECT_EQ(strings->tag, "node");
    EXPECT_EQ(strings->attribute("name"), "Strings");
    ASSERT_EQ(strings->children.size(), 2u);
    EXPECT_EQ(strings->children[0]->attribute("name"), "Violin");
    EXPECT_EQ(strings->children[1]->attribute("name"), "Cello");
    EXPECT_EQ(strings->children[1]->parent, strings);
    EXPECT_EQ(doc.root->children[1]->attribute("name"), "Piano");
    EXPECT_TRUE(doc.root->children[1]->children.empty());
}

TEST(XmlDocument, OutlineNamesAndLines)
{
    testsupport::TempDir dir;
    XmlDocument doc;
    doc.fromTextFile(dir.write("t.txt",
        "  a<b>c  \r\n"
        "it's \"quoted\"\n"
        "\n"
        "[[[Deep]]]\n"
        "x\n"
        "}\n"
        "[]]\n"
        "}\n"
        "}\n"
        "after the end\n"));
    ASSERT_TRUE(doc.root);
    // The four are the two plain lines, Deep and the nameless "[]]"; the blank line adds none. The
    // first "}" closes Deep and the second closes the nameless node. The third has nothing left to
    // close and ends the reading, so the last line is ignored.
    ASSERT_EQ(doc.root->children.size(), 4u);
    // Spaces and the carriage return around a name are cut off, while angle brackets inside it are
    // kept.
    EXPECT_EQ(doc.root->children[0]->attribute("name"), "a<b>c");
    // Both kinds of quote become a backtick in the stored name.
    EXPECT_EQ(doc.root->children[1]->attribute("name"), "it`s `quoted`");
    EXPECT_EQ(doc.root->children[2]->attribute("name"), "Deep");
    ASSERT_EQ(doc.root->children[2]->children.size(), 1u);
    EXPECT_EQ(doc.root->children[3]->attribute("name"), "");

    // A line longer than 1023 characters is read in pieces.
    XmlDocument longDoc;
    longDoc.fromTextFile(dir.write("long.txt", std::string(1500, 'x') + "\n"));
    ASSERT_EQ(longDoc.root->children.size(), 2u);
    // The pieces become separate nodes: 1500 characters give 1023 and then 477.
    EXPECT_EQ(longDoc.root->children[0]->attribute("name").size(), 1023u);
    EXPECT_EQ(longDoc.root->children[1]->attribute("name").size(), 477u);

    // A missing file leaves the document as it was.
    longDoc.fromTextFile(dir.file("missing.txt"));
    EXPECT_EQ(longDoc.root->children.size(), 2u);
    // Reading replaces the old tree.
    longDoc.fromTextFile(dir.write("one.txt", "one\n"));
    ASSERT_EQ(longDoc.root->children.size(), 1u);
}

TEST(XmlDocument, DeepOutlineFile)
{
    testsupport::TempDir dir;
    std::string text;
    // No line closes a node, so each one nests in the one before, and the last is 100000 steps
    // below the root.
    for (int i = 0; i < 100000; ++i)
        text += "[b]\n";
    XmlDocument doc;
    doc.fromTextFile(dir.write("deep.txt", text));
    ASSERT_TRUE(doc.root);
    int levels = 0;
    // Goes down in a loop, since a recursive count could itself run out of stack at this depth.
    for (const XmlElement* e = doc.root.get(); !e->children.empty(); e = e->children[0])
        ++levels;
    EXPECT_EQ(levels, 100000);
}
