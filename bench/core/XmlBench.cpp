// Reading a 2 MB device description with the framework's XML reader.
#include "core/XmlElement.h"

#include <benchmark/benchmark.h>

#include <string>

// Measures parsing of a generated description from memory, with no file access. The text is built
// once before the timed loop from nested panels and controls that carry attributes, an entity and
// text. Each iteration fills a new document, so building and destroying the tree both count.
static std::string description(size_t size)
{
    std::string text = "<?xml version=\"1.0\"?>\n<device name='Zodover'>\n";
    // The size is tested before each panel, so the text ends on a whole panel and can exceed the
    // requested size.
    for (int panel = 0; text.size() < size; ++panel) {
        text += "  <panel name='Panel " + std::to_string(panel) + "' rows='4'>\n";
        for (int c = 0; c < 24; ++c)
            text += "    <control name='Control " + std::to_string(c) + "' type='knob' address='0x" +
                    std::to_string(1000 + c) + "' min='0' max='127'>Caption &amp; text</control>\n";
        text += "  </panel>\n";
    }
    text += "</device>\n";
    return text;
}

static void BM_core_XmlRead2MB(benchmark::State& state)
{
    const std::string text = description(2u << 20);
    for (auto _ : state) {
        XmlDocument doc;
        doc.addString(text);
        benchmark::DoNotOptimize(doc.root.get());
    }
    // Uses the real length of the text, which is a little over 2,097,152 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_core_XmlRead2MB);
