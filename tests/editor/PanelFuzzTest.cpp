// Seeded random descriptions (cut elements, wild numbers, deep nesting)
// loaded into a panel and a tab panel: no crash, no sanitizer report.
#include "core/XmlElement.h"
#include "tests/editor/ControlFixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace ctrltest;

namespace {

// One generator feeds the documents and the test's own picks, so one extra draw anywhere shifts
// all the texts that follow it.
class PanelFuzzTest : public ControlTest
{
protected:
    // Returns a copy, so a temporary list in braces is fine as the argument. The list must not be
    // empty, since its size is the divisor.
    std::string pick(const std::vector<std::string>& from) { return from[rng() % from.size()]; }

    // Builds one element as text and calls itself for the children; depth is what makes the
    // nesting come to an end.
    std::string element(int depth)
    {
        static const std::vector<std::string> tags = {
            "edit", "combo", "knob", "range", "check", "string", "patch", "file", "label", "header", "sep", "br",
            "p", "button", "eg", "drawbar", "col", "tab", "repeat", "include", "section", "panel", "piano",
            "tabber", "unknown", "template"};
        static const std::vector<std::string> attrs = {
            "title", "address", "width", "height", "max", "min", "bits", "bit", "count", "template", "section",
            "iter", "iter_offsets", "tab", "tab_count", "items", "radio", "radio_rows", "chars", "colwidth",
            "spacing_y", "margins", "enable", "show", "hide_values", "key", "tabs", "horizontal", "ghost",
            "condition", "nodes", "size", "nibbles", "numbers", "tab_margin", "capwidth", "default", "offset"};
        static const std::vector<std::string> values = {
            "0", "1", "-1", "-5", "3", "16", "99999999999", "2147483647", "-2147483648", "abc", "", "|", "x|y|z",
            "31xx00", "0x7F", "1;2;3;4", "Part xx", "F5", "Loop", "Main", "a,b,99999999999", "yyzz", "1e9"};
        const std::string tag = pick(tags);
        std::string out = "<" + tag;
        const int n = int(rng() % 5);
        for (int k = 0; k < n; ++k)
            out += " " + pick(attrs) + "=\"" + pick(values) + "\"";
        // "name" is not among the random attributes, so it can't appear twice here. The three
        // names are those the test loads.
        if (tag == "template" || tag == "section")
            out += " name=\"" + pick({"Loop", "Main", "Other"}) + "\"";
        // Up to four children above depth 3, up to two below it, none past 40. From depth 3 on
        // that averages less than one child per element, which keeps the text finite in practice.
        const int children = depth > 40 ? 0 : int(rng() % (depth < 3 ? 5 : 3));
        if (children == 0 || rng() % 7 == 0)
            return out + "/>";
        out += ">";
        // A level adds 1 to 6 to the depth, so the limit of 40 is passed after 7 to 41 levels.
        for (int k = 0; k < children; ++k)
            out += element(depth + 1 + int(rng() % 6));
        return out + "</" + tag + ">";
    }

    // Four sections share three names, so at least one name comes twice. The final cut keeps 0 to
    // 99 percent of the text, which can leave it empty.
    std::string document()
    {
        std::string body;
        for (int k = 0; k < 4; ++k)
            body += "<section name=\"" + pick({"Main", "Loop", "Other"}) + "\" tab_count=\"" +
                    pick({"", "0", "3", "99999999999", "-1"}) + "\">" + element(0) + element(0) + "</section>";
        // The template includes itself before anything else, so a loader that followed the include
        // blindly would recurse without end.
        body += "<template name=\"Loop\"><include template=\"Loop\"/>" + element(0) + "</template>";
        std::string xml = descriptionXml(body);
        // Cut the text at a random place now and then.
        if (rng() % 5 == 0)
            xml.resize(xml.size() * (rng() % 100) / 100);
        return xml;
    }

    std::mt19937 rng{53};
};

TEST_F(PanelFuzzTest, RandomDescriptionsLoadSafely)
{
    device.connectModel("Zodover");
    for (int round = 0; round < 1000; ++round) {
        // Drops the previous round's tree, so a round sees just its own description.
        device.xml().root.reset();
        device.xml().addString(document());
        {
            FakePanel& panel = makePanel(round % 3 == 0 ? ui::Horizontal : ui::Vertical);
            panel.loadSection(pick({"Main", "Loop", "Other"}), Iter(), pick({"", "drum"}));
            panel.onLoad();
            panel.setRect({0, 0, 300, 300});
            panel.MidiReceive();
        }
        {
            TabPanel tabs(*window);
            tabs.device = &device;
            tabs.loadSection(pick({"Main", "Loop", "Other"}), Iter(), "");
            tabs.setRect({0, 0, 300, 300});
            (void)tabs.tabWidth(0);
        }
        // The tab panel is already destroyed and the panels are cleared before drain(), so tasks
        // still waiting run without them.
        panels.clear();
        device.sent.clear();
        drain();
    }
    // Nothing is compared above: getting here through 1000 rounds is the result.
    SUCCEED();
}

} // namespace
