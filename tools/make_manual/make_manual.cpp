// make_manual: lays out the user guide's text as an A4 PDF with cairo and
// pango, at build time.
//
//   make_manual <guide.txt> <out.pdf>
//
// The text: "# " a title, "## " a heading, "- " a list item, any other line
// a paragraph; blank lines separate blocks. Pages carry the title and
// version at the top and their number at the bottom.
#include "core/ProductInfo.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The font system's caches live until the process ends; in a sanitizer
// build they are not leaks of this tool.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its C name. Each "leak:" line drops the leaks whose
    // call stack matches that library.
    return "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libglib\nleak:libgobject\n"
           "leak:libharfbuzz\nleak:libfreetype\n";
}
extern "C" const char* __lsan_default_options()
{
    // Keeps the list of matched suppressions out of the build's output.
    return "print_suppressions=0";
}

namespace {

constexpr double kPageWidth = 595.28;  // A4 in points
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 64;
// 595.28 - 128 = 467.28 points.
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr const char* kFamily = "Inter, DejaVu Sans, Sans";

enum class Kind { Title, Heading, Item, Paragraph };

struct Block
{
    Kind kind;
    std::string text;
};

// Makes one block of each line that is not blank; neighbouring lines are not joined, so a
// paragraph has to stand on a single line of the guide. Text without such lines gives an empty
// list, which main() rejects.
std::vector<Block> parse(std::istream& in)
{
    std::vector<Block> blocks;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so a CRLF ending leaves its "\r". Removed before the
        // blank test, or a blank line would become a paragraph.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // rfind with position 0 looks at the start of the line only. "### x" matches none of the
        // prefixes and becomes a paragraph.
        if (line.rfind("## ", 0) == 0)
            blocks.push_back({Kind::Heading, line.substr(3)});
        else if (line.rfind("# ", 0) == 0)
            blocks.push_back({Kind::Title, line.substr(2)});
        else if (line.rfind("- ", 0) == 0)
            blocks.push_back({Kind::Item, line.substr(2)});
        else
            blocks.push_back({Kind::Paragraph, line});
    }
    return blocks;
}

// Places blocks down the page, with m_y as the top of the next one. Call begin() once, then
// block() in reading order, then finish(). The cairo context is borrowed and must outlive the
// writer.
class Writer
{
public:
    Writer(cairo_t* cr, std::string header) : m_cr(cr), m_header(std::move(header)) {}

    void block(const Block& b)
    {
        // These are a paragraph's values; each case changes only what differs.
        double size = 10.5, before = 0, after = 7, indent = 0;
        int weight = PANGO_WEIGHT_NORMAL;
        switch (b.kind) {
        case Kind::Title: size = 22, weight = PANGO_WEIGHT_BOLD, after = 14; break;
        case Kind::Heading: size = 14, weight = PANGO_WEIGHT_BOLD, before = 10, after = 6; break;
        case Kind::Item: indent = 16, after = 4; break;
        // A paragraph after a list stands 9 points below it: the item's 4 plus these 5.
        case Kind::Paragraph: before = m_previous == Kind::Item ? 5 : 0; break;
        }
        // Set after the switch, which still needs the kind of the block before.
        m_previous = b.kind;
        PangoLayout* layout = makeLayout(b.text, size, weight, kTextWidth - indent);
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        // Pango measures in 1/1024 of a unit: 20480 is 20 points.
        const double height = double(h) / PANGO_SCALE;
        // A heading keeps at least two lines of what follows on its page.
        const double keep = b.kind == Kind::Heading ? height + 40 : height;
        // The text ends at 777.89. A heading 17 high at 710 needs 710 + 10 + 57 = 777 and stays;
        // at 711 it moves on. The first test keeps a block near the top from starting yet another
        // page.
        if (m_y > kMargin + 24 && m_y + before + keep > kPageHeight - kMargin)
            newPage();
        // The space before a block is dropped at the top of a page.
        if (m_y > kMargin + 24)
            m_y += before;
        if (b.kind == Kind::Item) {
            // The bullet has its own layout within the indent, so wrapped lines of the item align
            // with its text.
            PangoLayout* bullet = makeLayout("\xE2\x80\xA2", size, weight, indent);
            cairo_move_to(m_cr, kMargin + 4, m_y);
            pango_cairo_show_layout(m_cr, bullet);
            g_object_unref(bullet);
        }
        cairo_move_to(m_cr, kMargin + indent, m_y);
        pango_cairo_show_layout(m_cr, layout);
        g_object_unref(layout);
        m_y += height + after;
    }

    void begin() { decorate(); }
    // Emits the last page; newPage() emits only those before it.
    void finish() { cairo_show_page(m_cr); }

private:
    // The caller owns the returned layout and must unref it.
    PangoLayout* makeLayout(const std::string& text, double size, int weight, double width)
    {
        PangoLayout* layout = pango_cairo_create_layout(m_cr);
        PangoFontDescription* font = pango_font_description_from_string(kFamily);
        // An absolute size is in the surface's units, here points, whatever the font resolution.
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_font_description_set_weight(font, PangoWeight(weight));
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.c_str(), -1);
        // Only a warning: the layout is still used and the run goes on.
        if (pango_layout_get_unknown_glyphs_count(layout) > 0)
            std::fprintf(stderr, "make_manual: no font has a glyph of: %s\n", text.c_str());
        return layout;
    }

    void newPage()
    {
        // The finished page is emitted before the number rises and the next header is drawn.
        cairo_show_page(m_cr);
        ++m_page;
        decorate();
    }

    // The header line and the page number; the text starts below them.
    void decorate()
    {
        cairo_set_source_rgb(m_cr, 0.45, 0.45, 0.45);
        PangoLayout* header = makeLayout(m_header, 8, PANGO_WEIGHT_NORMAL, kTextWidth);
        cairo_move_to(m_cr, kMargin, kMargin - 30);
        pango_cairo_show_layout(m_cr, header);
        g_object_unref(header);
        PangoLayout* number = makeLayout(std::to_string(m_page), 8, PANGO_WEIGHT_NORMAL, kTextWidth);
        // Centred within the layout's width, which is why even the short number gets the full text
        // width.
        pango_layout_set_alignment(number, PANGO_ALIGN_CENTER);
        cairo_move_to(m_cr, kMargin, kPageHeight - kMargin + 24);
        pango_cairo_show_layout(m_cr, number);
        g_object_unref(number);
        // block() sets no colour of its own, so the grey of the header must be replaced here.
        cairo_set_source_rgb(m_cr, 0.08, 0.08, 0.08);
        m_y = kMargin;
    }

    cairo_t* m_cr;
    std::string m_header;
    Kind m_previous = Kind::Title;
    int m_page = 1;
    double m_y = kMargin;
};

} // namespace

// Returns 2 for a wrong command line, 1 when reading, an empty guide or writing fails, and 0 once
// the PDF has its final name.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_manual <guide.txt> <out.pdf>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<Block> blocks = parse(in);
    if (blocks.empty()) {
        std::fprintf(stderr, "make_manual: %s holds no text\n", argv[1]);
        return 1;
    }
    const std::string title = product::kTitle, version = product::kVersion;
    // Written beside the target and renamed, so that a failed run leaves no
    // half-written manual.
    const std::string temporary = std::string(argv[2]) + ".part";
    cairo_surface_t* surface = cairo_pdf_surface_create(temporary.c_str(), kPageWidth, kPageHeight);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, (title + " User Guide").c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, title.c_str());
    cairo_t* cr = cairo_create(surface);
    {
        Writer writer(cr, title + " " + version + " User Guide");
        writer.begin();
        for (const Block& b : blocks)
            writer.block(b);
        writer.finish();
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    // Finishing writes out the rest of the PDF, so the status is read after it, and before the
    // surface is destroyed.
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // The rename is tried only after a clean status. If either fails, the partial file is removed.
    if (status != CAIRO_STATUS_SUCCESS || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "make_manual: cannot write %s: %s\n", argv[2], cairo_status_to_string(status));
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
