// What the main window draws, read back from the X server: the waveform
// overview of a steady sine at several window widths, the summary line's
// separator and every text drawn without a missing glyph, and the device's
// bank names in the performance numbers of a program just started.
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/PatchListView.h"
#include "app/QMain.h"
#include "app/StartupServices.h"
#include "app/WaveListView.h"
#include "app/WaveEditor.h"
#include "app/XViewFileOps.h"
#include "editor/Panel.h"
#include "core/MessageBoxes.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Wave.h"
#include "platform/Fonts.h"
#include "platform/NListViewGtk.h"
#include "platform/NativeMenu.h"
#include "platform/NativeWindowGtk.h"
#include "platform/ResourcePath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DialogAnswers.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/audio/InstrumentFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/EventLimit.h"
#include "tests/support/YsfcWriter.h"
#include "ui/Application.h"
#include "ui/InlineEdit.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"
#include "ui/TextMeasure.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;

namespace {

namespace fs = std::filesystem;

// A user file with one waveform: `seconds` of a 16-bit sine of `hz` at
// 0.75 of full scale in each of its channels.
std::string sineUserFile(const fs::path& path, double hz, double seconds, int channels = 1)
{
    const int frames = int(44100 * seconds);
    testsupport::Bytes fmt;
    fmt.le16(1).le16(uint16_t(channels)).le32(44100).le32(uint32_t(44100 * 2 * channels)).le16(uint16_t(2 * channels)).le16(16);
    testsupport::Bytes data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data.le16(uint16_t(int16_t(std::lround(0.75 * 32767 * std::sin(2 * M_PI * hz * i / 44100.0)))));
    const std::vector<uint8_t> bytes =
        fixtures::riff("WAVE", {fixtures::chunk("fmt ", fmt.data()), fixtures::chunk("data", data.data())});
    const fs::path wav = path.parent_path() / "Sine.wav";
    FILE* f = std::fopen(wav.c_str(), "wb");
    if (!f)
        return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    X7_Document doc;
    doc.newDocument(XS_Document::TypeOfFilename(path.string()));
    bool full = false;
    if (doc.importWaveform(1, 0, wav.string(), false, nullptr, full) != 1)
        return {};
    return doc.toFile(path.string()) ? path.string() : std::string();
}

// The window's pixels as the X server holds them, with the offset of the
// window's content view in them.
struct Shot
{
    GdkPixbuf* pixbuf = nullptr;
    int dx = 0, dy = 0;

    explicit Shot(const ui::Window& w)
    {
        GtkWidget* view = ContentViewOf(w);
        GtkWidget* top = gtk_widget_get_toplevel(view);
        gtk_widget_translate_coordinates(view, top, 0, 0, &dx, &dy);
        GdkWindow* gw = gtk_widget_get_window(top);
        pixbuf = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    }
    ~Shot()
    {
        if (pixbuf)
            g_object_unref(pixbuf);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    // The pixel at a point of the window's view, as (r, g, b).
    std::array<int, 3> at(int x, int y) const
    {
        x += dx;
        y += dy;
        if (!pixbuf || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf) || y >= gdk_pixbuf_get_height(pixbuf))
            return {-1, -1, -1};
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf)
                          + x * gdk_pixbuf_get_n_channels(pixbuf);
        return {p[0], p[1], p[2]};
    }
};

// The played part of the outline: opaque #FFC000 over the grey gradient.
bool isOutline(std::array<int, 3> p)
{
    return p[0] > 200 && p[1] > 150 && p[1] < 215 && p[2] < 90;
}

// Per pixel column of the wave area (its two edge columns left out, where
// the markers stand): the top and bottom rows of the outline, -1 where the
// column has none.
struct Envelope
{
    std::vector<int> top, bottom;
};

Envelope envelopeOf(const Shot& shot, ui::Rect area)
{
    Envelope e;
    for (int x = int(area.x) + 2; x < int(area.x + area.width) - 2; ++x) {
        int top = -1, bottom = -1;
        for (int y = int(area.y); y < int(area.y + area.height); ++y)
            if (isOutline(shot.at(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        e.top.push_back(top);
        e.bottom.push_back(bottom);
    }
    return e;
}

ui::Rect inView(const ui::Widget& widget, ui::Rect r)
{
    const ui::Rect at = widget.rect();
    return {at.x + r.x, at.y + r.y, r.width, r.height};
}

// The tree views under a GTK widget.
void treesUnder(GtkWidget* widget, std::vector<GtkTreeView*>& out)
{
    if (GTK_IS_TREE_VIEW(widget))
        out.push_back(GTK_TREE_VIEW(widget));
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l; l = l->next)
            treesUnder(GTK_WIDGET(l->data), out);
        g_list_free(children);
    }
}

// The least size the window asks a window manager for, as xprop reads it
// from the X server: "<width> by <height>", empty without one.
std::string hintedMinimum(GtkWidget* top)
{
    const std::string command =
        "xprop -id " + std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(top))) + " WM_NORMAL_HINTS 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p))
            if (const char* at = std::strstr(line, "minimum size: "))
                out = std::string(at + 14, strcspn(at + 14, "\n"));
        pclose(p);
    }
    return out;
}

} // namespace

// Every pixel column of the overview covers more than a period of the sine,
// so every column reaches from its trough to its crest: the envelope is flat
// whatever width the window gives the overview.
TEST_F(FerrowinFixture, OverviewOfASteadySineIsFlatAtAnyWidth)
{
    ferrotest::ScopedScale scale(1);
    const std::string file = sineUserFile(home().path() / "Sine.X7U", 1000, 2.0);
    ASSERT_FALSE(file.empty());
    auto w = ferrotest::showFileWindow(file);
    ASSERT_TRUE(w);
    w->showWindow(true);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    WaveEditor& overview = *w->waveEditor;

    for (int width : {1165, 1021, 1240, 1097}) {
        SCOPED_TRACE(width);
        const ui::Rect before = overview.waveRect();
        w->setWindowRect({40, 30, float(width), 880});
        ASSERT_TRUE(pumpUntil([&] { return overview.waveRect().width != before.width || width == 1165; }, 5s));
        const ui::Rect area = inView(overview, overview.waveRect());
        ASSERT_GT(area.width, 100);
        // The outline reaches the X server after the paint.
        Envelope e;
        const bool drawn = pumpUntil(
            [&] {
                Shot shot(*w);
                e = envelopeOf(shot, area);
                return std::count(e.top.begin(), e.top.end(), -1) == 0;
            },
            5s);
        ASSERT_TRUE(drawn) << "a column without the outline";
        const auto [topLow, topHigh] = std::minmax_element(e.top.begin(), e.top.end());
        const auto [bottomLow, bottomHigh] = std::minmax_element(e.bottom.begin(), e.bottom.end());
        EXPECT_LE(*topHigh - *topLow, 1) << "crest row at column " << (topHigh - e.top.begin());
        EXPECT_LE(*bottomHigh - *bottomLow, 1) << "trough row at column " << (bottomLow - e.bottom.begin());
        // At 0.75 of full scale: a quarter of the half height from the edges.
        const float half = area.height / 2;
        EXPECT_NEAR(*topLow, area.y + half * 0.25f, 2.0f);
        EXPECT_NEAR(*bottomHigh, area.y + area.height - half * 0.25f, 2.0f);
    }
    ferrotest::closeWindow(w);
}

// A user file whose first waveform is stereo, damaged as files get damaged:
// cut in its left or in its right channel (a MODX file too), or its first
// sample length run far past the data. Opening it says what is incomplete;
// once the box is answered the window goes on, and the keybank a click
// selects shows both channels over the whole wave: what was read, and
// silence for what was not.
TEST_F(FerrowinFixture, DamagedStereoKeybankIsToldThenDrawsBothChannels)
{
    ferrotest::ScopedScale scale(1);
    struct Case
    {
        const char* what;
        const char* extension;
        // Bytes of the file kept from the first sample byte of the left
        // channel on, in channel lengths (< 0: all of them).
        double keep;
        bool runaway; // the left channel's length says 0x7FFFFFFF
        const char* warning;
    };
    const Case cases[] = {
        {"cut in the left channel", "X7U", 0.3, false,
         "The file ends early: 1 of 1 keybanks of this file are incomplete"},
        {"cut in the right channel", "X7U", 1.5, false,
         "The file ends early: 1 of 1 keybanks of this file are incomplete"},
        {"MODX file cut in the left channel", "X8U", 0.3, false,
         "The file ends early: 1 of 1 keybanks of this file are incomplete"},
        {"first sample length past the data", "X7U", -1, true,
         "The file is damaged: 1 of 1 keybanks of this file are incomplete"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = home().path() / (std::string("Stereo") + std::to_string(++n) + "." + c.extension);
        ASSERT_FALSE(sineUserFile(path, 1000, 1.0, 2).empty());
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The sample data chunk: its first item's body holds its size, the
        // buffer count, then the left channel's length and bytes.
        size_t dwim = 0;
        for (size_t at = 64; at < 64 + testsupport::be32At(bytes, 32); at += 8)
            if (std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) == "DWIM")
                dwim = testsupport::be32At(bytes, at + 4);
        ASSERT_GT(dwim, 0u);
        const size_t lengthAt = dwim + 12 + 4 + 8;
        const size_t channel = testsupport::be32At(bytes, lengthAt);
        ASSERT_GT(channel, 10000u);
        if (c.keep >= 0)
            bytes.resize(lengthAt + 4 + size_t(c.keep * double(channel)) + (c.keep > 1 ? 4 : 0));
        if (c.runaway)
            for (size_t i = 0; i < 4; ++i)
                bytes[lengthAt + i] = i == 0 ? 0x7F : 0xFF;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }

        ferrotest::AnsweredBoxes boxes;
        auto w = ferrotest::showFileWindow(path);
        ASSERT_TRUE(w);
        ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty() && boxes.shown.back().answered; }, 10s))
            << "no warning";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.texts()[0].find(c.warning), std::string::npos) << boxes.texts()[0];
        w->showWindow(true);
        w->setWindowRect({40, 30, 1165, 880});
        ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));

        // The user selects the waveform's keybank.
        KeybankListView& keybanks = *w->keybankList->native();
        ASSERT_TRUE(pumpUntil([&] { return keybanks.rows() == 1; }, 5s));
        const auto [x, y] = ferrotest::cellCentre(keybanks, 0, 1);
        ASSERT_TRUE(ferrotest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
        WaveEditor& overview = *w->waveEditor;
        ASSERT_TRUE(
            pumpUntil([&] { return keybanks.curSel() == 0 && overview.frameCount() > 0; }, testsupport::kEventLimit));
        EXPECT_EQ(overview.source.wave.channels, 2);

        // Each channel's half has the played outline in every column up to
        // the end marker.
        ASSERT_LT(overview.startPoint(), 16); // the silence that aligns the end
        const ui::Rect area = inView(overview, overview.waveRect());
        const float k = float(int(area.height * 0.5f));
        const float played = float(int(area.width * float(overview.endPoint()) / float(overview.frameCount())));
        for (const ui::Rect half : {ui::Rect{area.x, area.y, played, area.height - k},
                                    ui::Rect{area.x, area.y + k, played, area.height - k}}) {
            Envelope e;
            const bool drawn = pumpUntil(
                [&] {
                    Shot shot(*w);
                    e = envelopeOf(shot, half);
                    return !e.top.empty() && std::count(e.top.begin(), e.top.end(), -1) == 0;
                },
                5s);
            EXPECT_TRUE(drawn) << "a column without the outline in the half at y " << half.y;
        }
        EXPECT_EQ(boxes.shown.size(), 1u);
        ferrotest::closeWindow(w);
    }
}

// The summary line's separator is a glyph the interface font has: a thin bar
// in the column where the text puts it, and blank paper in the two blanks
// after it (a missing glyph draws a box there). No text the window drew
// needed a glyph that no font has.
TEST_F(FerrowinFixture, InfoLineDrawsItsSeparatorAndNoTextMissesAGlyph)
{
    ferrotest::ScopedScale scale(1);
    const std::string file = ferrotest::makeUserFile(home().path() / "Drums.X7U", {"Kick", "Snare"});
    ASSERT_FALSE(file.empty());
    ui::TakeTextsWithMissingGlyphs();
    auto w = ferrotest::showFileWindow(file);
    ASSERT_TRUE(w);
    w->showWindow(true);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    ASSERT_NE(w->infoLine, nullptr);
    const ui::Widget& line = *w->infoLine;

    // Where the text puts the first separator, in the font the line uses.
    const std::string info = w->fileInfo();
    const size_t cut = info.find("\xEF\xBD\x9C");
    ASSERT_NE(cut, std::string::npos) << info;
    const ui::Font font = Application::instance()->font();
    const float shift = float(int(6 * line.scaleUIX()));
    const float barX = line.rect().x + shift + GetTextWidthF(1, font, FileInfoShown(info.substr(0, cut)));
    const float barWidth = GetTextWidthF(1, font, "|");
    const float blanks = GetTextWidthF(1, font, "  ");
    ASSERT_GT(blanks, 4);
    const ui::Rect r = line.rect();

    auto inkIn = [&](const Shot& shot, float x0, float x1) {
        const auto paper = shot.at(int(r.x + r.width) - 2, int(r.y + r.height / 2));
        int ink = 0;
        for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x)
            for (int y = int(r.y) + 2; y < int(r.y + r.height) - 1; ++y) {
                const auto p = shot.at(x, y);
                ink += std::abs(p[0] - paper[0]) + std::abs(p[1] - paper[1]) + std::abs(p[2] - paper[2]) > 90;
            }
        return ink;
    };
    int barInk = 0, afterInk = 0;
    const bool drawn = pumpUntil(
        [&] {
            Shot shot(*w);
            barInk = inkIn(shot, barX - 1, barX + barWidth + 1);
            afterInk = inkIn(shot, barX + barWidth + 1, barX + barWidth + blanks - 1);
            return barInk > 0;
        },
        5s);
    EXPECT_TRUE(drawn) << "nothing drawn where the separator stands";
    EXPECT_GE(barInk, int(r.height / 3)) << "a bar over most of the line's height";
    EXPECT_EQ(afterInk, 0) << "the blanks after the separator hold ink: a box of a missing glyph";

    const std::vector<std::string> missing = ui::TakeTextsWithMissingGlyphs();
    EXPECT_TRUE(missing.empty()) << missing.front();
    ferrotest::closeWindow(w);
}

// The program started on a file numbers its performances with the device's
// bank names from its first window on.
TEST(FerrowinProgram, PerformanceNumbersShowTheDeviceBankNames)
{
    if (!ferrotest::haveDisplay())
        GTEST_SKIP() << "no display";
    ferrotest::FreshHome home;
    const fs::path file = home.path() / "Three.X7U";
    fs::copy_file(fs::path(FERROWIN_SOURCE_DIR) / "tests/instrument/data/user_3perfs_2waves.X7U", file);
    std::vector<std::string> numbers;
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    apptest::pollOnGuiThread([&] {
        Application* app = Application::instance();
        if (!app)
            return std::chrono::steady_clock::now() > deadline;
        Ferrowin* w = ferrotest::windowShowingFile(file.string());
        if (!w && std::chrono::steady_clock::now() < deadline)
            return false;
        if (w) {
            reached = true;
            NListView& perfs = *w->perfList->native();
            for (int row = 0; row < 3 && row < perfs.rows(); ++row)
                numbers.push_back(perfs.itemText(row, 1));
        }
        app->quit();
        return true;
    });
    EXPECT_EQ(ferrotest::runProgram({"ferrowin", file.string()}), 0);
    ASSERT_TRUE(reached);
    EXPECT_EQ(numbers, (std::vector<std::string>{"User 1:001", "User 1:002", "User 1:003"}));
}

// Text selected in an in-place editor stands out from the selection: the
// ink and the paper around it differ in brightness by a third of the scale
// at least.
TEST_F(FerrowinFixture, InlineEditorSelectedTextIsLegible)
{
    ferrotest::ScopedScale scale(1);
    auto w = std::make_unique<Ferrowin>();
    w->showView(1);
    ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
    GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(*w));
    ferrotest::xdotool({"windowfocus", "--sync", std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(top)))});
    pumpUntil([&] { return w->isWindowActivated(); }, 3s);
    const ui::Rect box{40, 120, 200, 24};
    auto* editor = new InlineEdit(*w, box, "MMMM WWWW", true, 0);
    ASSERT_TRUE(pumpUntil([&] { return GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(top))); }, 5s));

    // The entry's place in the window's view.
    GtkWidget* entry = gtk_window_get_focus(GTK_WINDOW(top));
    int ex = 0, ey = 0;
    gtk_widget_translate_coordinates(entry, ContentViewOf(*w), 0, 0, &ex, &ey);
    const int ew = gtk_widget_get_allocated_width(entry), eh = gtk_widget_get_allocated_height(entry);
    ASSERT_GT(ew, 60);
    // 2R + 5G + B, from 0 to 2040.
    auto brightness = [](std::array<int, 3> p) { return 2 * p[0] + 5 * p[1] + p[2]; };
    int paper = -1, contrast = 0;
    pumpUntil(
        [&] {
            Shot shot(*w);
            std::map<int, int> counts;
            for (int y = ey + 3; y < ey + eh - 3; ++y)
                for (int x = ex + 4; x < ex + std::min(ew - 4, 90); ++x)
                    ++counts[brightness(shot.at(x, y))];
            paper = std::max_element(counts.begin(), counts.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; })->first;
            contrast = 0;
            for (const auto& [b, n] : counts)
                contrast = std::max(contrast, std::abs(b - paper));
            // The editor may reach the screen after a few frames.
            return paper >= 0 && paper < 2000 && contrast >= 680;
        },
        5s);
    EXPECT_LT(paper, 2000) << "the text is shown selected";
    EXPECT_GE(contrast, 680) << "selection " << paper;
    editor->dismiss(false);
    pumpUntil([] { return false; }, 100ms);
    ferrotest::closeWindow(w);
}

// Narrowed as far as it goes, with the default and the Large font, the
// main window keeps the waveform page whole: it asks for the width the page
// needs, every column is as wide as its header, and a list whose columns do
// not fit scrolls sideways.
TEST_F(FerrowinFixture, NarrowWindowKeepsThePageAndTheColumnHeadersWhole)
{
    const std::string file = ferrotest::makeUserFile(home().path() / "Drums.X7U", {"Kick", "Snare"});
    ASSERT_FALSE(file.empty());
    for (int scheme : {0, 2}) {
        SCOPED_TRACE(scheme == 0 ? "default font" : "Large font");
        app().setFontScheme(scheme);
        auto w = ferrotest::showFileWindow(file);
        ASSERT_TRUE(w);
        w->showWindow(true);
        ASSERT_TRUE(pumpUntil([&] { return ferrotest::isMapped(*w); }, 5s));
        GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(*w));
        const int least = int(w->minimumClientSize().width);
        const ui::Rect panel0 = w->keybankPanel->rect();
        EXPECT_GE(float(least), panel0.width + 200 * w->scaleUIX()) << "the panel beside a list";
        // What a window manager reads: at least the width the page needs.
        auto hinted = [&] { return std::atoi(hintedMinimum(top).c_str()); };
        EXPECT_TRUE(pumpUntil([&] { return hinted() >= least; }, 5s))
            << "asked for " << hintedMinimum(top) << ", needs " << least;

        w->setWindowRect({40, 30, 600, 700});
        pumpUntil([&] { return w->clientSize().width < 1000 && w->keybankPanel->rect().width > 0; }, 5s);
        pumpUntil([] { return false; }, 300ms);
        const float width = w->clientSize().width;
        EXPECT_GE(width, float(least));
        const ui::Rect panel = w->keybankPanel->rect();
        EXPECT_GE(panel.width, float(w->keybankPanel->defaultWidth()));
        EXPECT_LE(panel.x + panel.width, width) << "the keybank panel runs out of the window";

        std::vector<GtkTreeView*> trees;
        treesUnder(top, trees);
        int shown = 0;
        for (GtkTreeView* tree : trees) {
            if (!gtk_widget_get_mapped(GTK_WIDGET(tree)))
                continue;
            ++shown;
            int columns = 0;
            for (int i = 0; GtkTreeViewColumn* c = gtk_tree_view_get_column(tree, i); ++i) {
                if (!gtk_tree_view_column_get_visible(c))
                    continue;
                GtkWidget* button = gtk_tree_view_column_get_button(c);
                int low = 0, natural = 0;
                gtk_widget_get_preferred_width(button, &low, &natural);
                EXPECT_GE(gtk_tree_view_column_get_width(c), natural)
                    << "header \"" << gtk_tree_view_column_get_title(c) << "\" is cut";
                columns += gtk_tree_view_column_get_width(c);
            }
            GtkWidget* scroll = gtk_widget_get_parent(GTK_WIDGET(tree));
            ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scroll));
            GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroll));
            if (columns > gtk_widget_get_allocated_width(GTK_WIDGET(tree)) + 1) {
                GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(scroll));
                EXPECT_TRUE(bar && gtk_widget_get_mapped(bar)) << "columns of " << columns << " px, no scroll bar";
                EXPECT_GE(gtk_adjustment_get_upper(h) - gtk_adjustment_get_page_size(h), 1.0);
            }
        }
        EXPECT_GE(shown, 2) << "the waveform and keybank lists";
        ferrotest::closeWindow(w);
    }
    app().setFontScheme(0);
}

// A name given with characters the instrument cannot store keeps "?" in
// their place, and the program says so once for everything one action
// renamed; names it can store say nothing.
TEST_F(FerrowinFixture, NamesThatLoseCharactersSaySoOnce)
{
    qv::ScopedRecordingMessageBoxes boxes;
    const std::string file = ferrotest::makeUserFile(home().path() / "Drums.X7U", {"Kick", "Snare"});
    ASSERT_FALSE(file.empty());
    auto w = ferrotest::showFileWindow(file);
    ASSERT_TRUE(w);
    XS_Wave& kick = *w->xdoc()->waves.findBank(1)->items[0];
    XS_Wave& snare = *w->xdoc()->waves.findBank(1)->items[1];

    kick.setName("Kick\u00e9 Dr\u00fcm");
    snare.setName("Sn\u00e2re");
    EXPECT_EQ(kick.name(), "Kick? Dr?m");
    EXPECT_EQ(snare.name(), "Sn?re");
    EXPECT_TRUE(pumpUntil([&] { return !boxes.boxes().empty(); }, 5s));
    pumpUntil([] { return false; }, 200ms);
    auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u) << "one notice for the action";
    EXPECT_EQ(shown[0].kind, qv::MessageBoxKind::Warning);
    EXPECT_EQ(shown[0].text, kFoldedNameNotice);

    kick.setName("Kick");
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(boxes.boxes().size(), 1u) << "a name it can store says nothing";
    snare.setName("Caf\u00e9");
    EXPECT_TRUE(pumpUntil([&] { return boxes.boxes().size() == 2; }, 5s)) << "a later action says so again";
    ferrotest::closeWindow(w);
}
