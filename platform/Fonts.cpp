/*
 * Measures and draws text with Pango and cairo, and makes fonts held in memory usable by writing
 * them to files that fontconfig can read. Measuring shares one cached context that has no surface;
 * drawing uses the context the caller passes, which CreateTextContext sets up with the same
 * resolution and hinting so that both give matching sizes. A registration clears the family list
 * and the cached context, and the next lookup or measurement rebuilds them. A font must therefore
 * be registered before to_ns is asked for its family, else the system family is used.
 */
#include "platform/Fonts.h"

#include "core/Archive.h"
#include "core/CoreApp.h"
#include "ui/TextMeasure.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

namespace {

constexpr double kResolution = 72.0;
// An alias that fontconfig resolves to the configured sans-serif font, so it works without naming
// an installed family.
const char* const kSystemFamily = "Sans";

PangoFontMap* fontMap()
{
    // The default map belongs to Pango; callers must not unref it.
    return pango_cairo_font_map_get_default();
}

void setTextOptions(PangoContext* ctx)
{
    pango_cairo_context_set_resolution(ctx, kResolution);
    // Glyph positions keep their fractions. Together with unhinted metrics this lets text widths
    // grow evenly with the size instead of jumping by whole pixels.
    pango_context_set_round_glyph_positions(ctx, FALSE);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(ctx, opts);
    // The context keeps its own copy of the options, so ours are freed here.
    cairo_font_options_destroy(opts);
}

// The context for measuring without a surface; remade when fonts are added.
PangoContext*& measureContextSlot()
{
    // Handed out by reference so that RegisterFontData can release the context and null the slot.
    static PangoContext* ctx = nullptr;
    return ctx;
}

PangoContext* measureContext()
{
    PangoContext*& ctx = measureContextSlot();
    if (!ctx) {
        ctx = pango_font_map_create_context(fontMap());
        setTextOptions(ctx);
    }
    return ctx;
}

// Guards the family list: memory painters may measure on worker threads.
std::mutex g_familiesLock;

// Family names known to the font map, lower-cased; refreshed after a
// registration. Callers hold g_familiesLock.
std::set<std::string>& families()
{
    static std::set<std::string> names;
    // An empty set means "not loaded yet": clearing it is all a registration has to do to force a
    // new listing.
    if (names.empty()) {
        PangoFontFamily** list = nullptr;
        int n = 0;
        pango_font_map_list_families(fontMap(), &list, &n);
        for (int i = 0; i < n; ++i) {
            // Lower-cased by the same function as in hasFamily; the two must stay alike or lookups
            // miss.
            gchar* lower = g_utf8_strdown(pango_font_family_get_name(list[i]), -1);
            names.insert(lower);
            g_free(lower);
        }
        // Frees the array alone; the families in it belong to the font map.
        g_free(list);
    }
    return names;
}

bool hasFamily(const std::string& face)
{
    if (face.empty())
        return false;
    gchar* lower = g_utf8_strdown(face.c_str(), -1);
    bool found;
    {
        // Held across families() as well, since that call may fill the set.
        std::lock_guard lock(g_familiesLock);
        found = families().count(lower) > 0;
    }
    g_free(lower);
    return found;
}

bool validUtf8(std::string_view text)
{
    // The length is passed, so the view needs no terminator; a NUL byte inside the text counts as
    // invalid.
    return g_utf8_validate(text.data(), gssize(text.size()), nullptr);
}

struct LayoutDeleter
{
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Pango copies both the description and the text, so neither has to outlive the call. The text
// must be valid UTF-8, which callers check first.
Layout makeLayout(PangoContext* ctx, const PangoFontDescription* font, std::string_view text)
{
    Layout layout(pango_layout_new(ctx));
    pango_layout_set_font_description(layout.get(), font);
    pango_layout_set_text(layout.get(), text.data(), int(text.size()));
    return layout;
}

Rect logicalRect(PangoLayout* layout)
{
    // The logical rectangle, not the ink: it counts spaces and the full line height. Pango units
    // are 1/1024 pixel here, so a width of 10752 gives 10.5.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {float(logical.x) / PANGO_SCALE, float(logical.y) / PANGO_SCALE, float(logical.width) / PANGO_SCALE,
            float(logical.height) / PANGO_SCALE};
}

// ---- Registered font files -------------------------------------------------

struct FontFiles
{
    std::unordered_map<std::string, std::string> familyOf; // bytes -> family
    std::vector<std::string> written;
    // Never goes back, so a run does not try the same number twice.
    int counter = 0;
};

FontFiles& fontFiles()
{
    static FontFiles files;
    return files;
}

void removeFontFiles()
{
    for (const auto& path : fontFiles().written)
        ::unlink(path.c_str());
    fontFiles().written.clear();
}

std::string fontFolder()
{
    if (CoreApp* app = CoreApp::instance())
        return app->tempFolder();
    // Without an application core: a private folder of our own.
    static std::string own;
    // Stays empty when the folder cannot be made; the next call then tries again.
    if (own.empty()) {
        if (gchar* dir = g_dir_make_tmp("ferrowin-fonts-XXXXXX", nullptr)) {
            own = dir;
            g_free(dir);
            // rmdir removes an empty folder only, so the font files must be gone by then; see the
            // order of exit handlers in RegisterFontData.
            std::atexit([] { ::rmdir(own.c_str()); });
        }
    }
    return own;
}

bool writeNewFile(const std::string& path, std::span<const unsigned char> bytes)
{
    // Created afresh, never over an existing file: another running copy of
    // the program shares the temporary folder and may have registered it.
    Archive out;
    if (!out.openNewFileWrite(path))
        return false;
    out.writeData(bytes);
    // The data must have reached the file before fontconfig opens it by its path.
    const bool ok = out.sync() && !out.failed();
    out.close();
    // Removing the partial file also tells the caller what happened: with no file at the path,
    // RegisterFontData gives up instead of taking the name for occupied.
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

} // namespace

// The caller owns the returned context and releases it with g_object_unref.
PangoContext* CreateTextContext(cairo_t* cr)
{
    PangoContext* ctx = cr ? pango_cairo_create_context(cr) : pango_font_map_create_context(fontMap());
    setTextOptions(ctx);
    return ctx;
}

std::string RegisterFontData(std::span<const unsigned char> ttf)
{
    if (ttf.empty())
        return {};
    FontFiles& files = fontFiles();
    // The whole content is the key, not a hash, so two different fonts can never be mistaken for
    // each other.
    std::string key(reinterpret_cast<const char*>(ttf.data()), ttf.size());
    if (auto it = files.familyOf.find(key); it != files.familyOf.end())
        return it->second;

    const std::string folder = fontFolder();
    if (folder.empty())
        return {};
    // A name taken by another copy of the program (or left by an earlier
    // run) is passed over for the next number.
    std::string path;
    // With font_0.ttf and font_1.ttf already present, the third try writes font_2.ttf and leaves
    // the counter at 3.
    for (int tries = 0; tries < 1000 && path.empty(); ++tries) {
        std::string candidate = folder + "/font_" + std::to_string(files.counter++) + ".ttf";
        if (!writeNewFile(candidate, ttf)) {
            struct stat st;
            // lstat does not follow links, so even a dangling link counts as a taken name.
            if (::lstat(candidate.c_str(), &st) == 0)
                continue; // the name is taken
            return {};
        }
        path = std::move(candidate);
    }
    if (path.empty())
        return {};
    static bool cleanupInstalled = false;
    if (!cleanupInstalled) {
        cleanupInstalled = true;
        // Exit handlers run in reverse order. When this first registration made the private
        // folder, its rmdir was installed earlier and so runs after the files are unlinked. The
        // FontFiles object also exists already, so it is destroyed after this handler.
        std::atexit(removeFontFiles);
    }
    // Noted before fontconfig has accepted the file, so that a rejected one is removed at exit
    // too.
    files.written.push_back(path);

    std::string family;
    int count = 0;
    // Index 0 asks for the first face of the file. The name points into the pattern and is copied
    // before the pattern is destroyed.
    if (FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(pattern);
    }
    if (family.empty() || !FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())))
        return {};
    // Pango caches what fontconfig told it; without this call the new family would stay unknown to
    // the map. It has to come before the family list is read again.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap()));
    {
        std::lock_guard lock(g_familiesLock);
        families().clear();
    }
    if (PangoContext*& ctx = measureContextSlot()) {
        g_object_unref(ctx);
        ctx = nullptr;
    }
    files.familyOf.emplace(std::move(key), family);
    return family;
}

bool HasFontFamily(const std::string& face) { return hasFamily(face); }

FontDescription to_ns(const Font& font)
{
    FontDescription d(pango_font_description_new());
    pango_font_description_set_family(d.get(), hasFamily(font.face) ? font.face.c_str() : kSystemFamily);
    // Sizes below 1 become one point, which is 1024 Pango units. The weight is held within 100 to
    // 1000 in the same way, so 50 becomes 100.
    pango_font_description_set_size(d.get(), std::max(1, font.size) * PANGO_SCALE);
    pango_font_description_set_weight(d.get(), PangoWeight(std::clamp(font.weight, 100, 1000)));
    pango_font_description_set_style(d.get(), PANGO_STYLE_NORMAL);
    return d;
}

Font from_ns(const PangoFontDescription* font)
{
    if (!font)
        return Font();
    Font f;
    const char* family = pango_font_description_get_family(font);
    f.face = family ? family : "";
    const int size = pango_font_description_get_size(font);
    // An absolute size is in pixels, which equal points at this resolution, so both cases divide
    // alike. Fractions are dropped: 10752 units (10.5 points) give 10.
    f.size = pango_font_description_get_size_is_absolute(font) ? int(size / PANGO_SCALE) : size / PANGO_SCALE;
    f.weight = int(pango_font_description_get_weight(font));
    return f;
}

float nsTextWidthF(const PangoFontDescription* font, std::string_view text)
{
    if (text.empty() || !validUtf8(text))
        return 0;
    Layout layout = makeLayout(measureContext(), font, text);
    // Keeps line breaks from starting new lines, as DrawTextOn does for unwrapped text.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    return logicalRect(layout.get()).width;
}

int nsFontHeight(const PangoFontDescription* font)
{
    Layout layout = makeLayout(measureContext(), font, "gilkbAIq");
    return int(std::ceil(logicalRect(layout.get()).height));
}

Size nsWrapTextSizeF(const PangoFontDescription* font, std::string_view text, float width)
{
    if (!validUtf8(text))
        return {};
    Layout layout = makeLayout(measureContext(), font, text);
    // Pango reads -1 as "no width", which would turn wrapping off; a negative width is therefore
    // raised to 0.
    pango_layout_set_width(layout.get(), int(std::max(0.0f, width) * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
    const Rect r = logicalRect(layout.get());
    // Measured from the layout's origin, so an offset of the rectangle is included.
    return {r.x + r.width, r.y + r.height};
}

void nsFontMetrics(const PangoFontDescription* font, float& ascent, float& descent)
{
    PangoFontMetrics* m = pango_context_get_metrics(measureContext(), font, nullptr);
    ascent = float(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    descent = float(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
}

namespace {

struct MissingGlyphs
{
    std::mutex lock;
    std::vector<std::string> texts;
};

MissingGlyphs& missingGlyphs()
{
    static MissingGlyphs record;
    return record;
}

// A drawn text with glyphs no font has: kept once, at most 64 of them.
void noteMissingGlyphs(std::string_view text)
{
    MissingGlyphs& m = missingGlyphs();
    std::lock_guard guard(m.lock);
    if (m.texts.size() < 64 && std::find(m.texts.begin(), m.texts.end(), text) == m.texts.end())
        m.texts.emplace_back(text);
}

} // namespace

std::vector<std::string> TakeTextsWithMissingGlyphs()
{
    MissingGlyphs& m = missingGlyphs();
    std::lock_guard guard(m.lock);
    // Emptied under the same lock that noteMissingGlyphs takes, so no text is lost in between; the
    // limit of 64 starts afresh.
    return std::exchange(m.texts, {});
}

void DrawTextOn(cairo_t* cr, PangoContext* context, const PangoFontDescription* font, Rect rect,
                std::string_view text, TextAlign align, DrawTextOptions options, Color pen)
{
    if (text.empty() || rect.width <= 0 || rect.height <= 0 || !validUtf8(text))
        return;
    // Brings the context up to date with the surface's current transformation; it must precede the
    // layout, or the text is laid out for an older scale.
    pango_cairo_update_context(cr, context);
    Layout layout = makeLayout(context, font, text);
    PangoLayout* l = layout.get();
    if (options.underline) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(l, attrs);
        pango_attr_list_unref(attrs);
    }

    const int a = int(align);
    // Codes for the helpers below: 0 keeps the near edge, 2 centres, 3 moves to the far edge.
    // Right wins over HCenter and Top over Bottom; with no flag the text is left-aligned and
    // vertically centred.
    const int ha = (a & Right) ? 3 : (a & HCenter) ? 2 : 0;
    const int va = (a & Top) ? 0 : (a & Bottom) ? 3 : 2;
    auto placeX = [](Rect& r, float width, int how) {
        // For a rectangle 100 wide and text 60 wide, 40 is lost: right alignment moves x by 40,
        // centring by 20.
        const float lost = r.width - width;
        r.x += how == 3 ? lost : how == 2 ? lost / 2 : 0;
        r.width = width;
    };
    auto placeY = [](Rect& r, float height, int how) {
        const float lost = r.height - height;
        r.y += how == 3 ? lost : how == 2 ? lost / 2 : 0;
        r.height = height;
    };

    Rect textRect = rect;
    float fade = 0;
    const bool wrap = options.overflow == Wrap;
    if (wrap) {
        pango_layout_set_width(l, int(rect.width * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD);
        // For wrapped text Left wins over HCenter over Right.
        if (a & Left)
            pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
        else if (a & HCenter)
            pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
        else if (a & Right)
            pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
        const Rect ext = logicalRect(l);
        // Capped at the rectangle's height, so text that is too tall starts at the top edge and
        // loses its last lines.
        placeY(textRect, std::min(rect.height, std::ceil(ext.y + ext.height)), va);
    } else {
        pango_layout_set_single_paragraph_mode(l, TRUE);
        const Rect ext = logicalRect(l);
        const float w = std::ceil(ext.width);
        const float h = std::ceil(ext.height);
        // Text 120 wide and 16 high in a rectangle 100 wide fades over the last 16 pixels. It then
        // starts at the left edge whatever the alignment, as its beginning must stay readable.
        if (options.overflow == Fade && w > rect.width)
            fade = std::min(std::trunc(rect.width), std::trunc(h));
        if (fade != 0)
            placeX(textRect, w, 0);
        else
            placeX(textRect, std::min(rect.width, w), ha);
        if (a & (Top | Bottom)) {
            placeY(textRect, h, va);
        } else {
            placeY(textRect, h, 2);
            float ascent = 0, descent = 0;
            nsFontMetrics(font, ascent, descent);
            const float k = (a & VCenterLow) ? 0.46f : 0.75f;
            // Corrects the centring by part of the rounding in h. With ascent plus descent 15.2
            // and h 16 the difference is -0.8: the text moves up by 0.6, or by about 0.37 with
            // VCenterLow, which leaves it lower.
            textRect.y += (ascent + descent - h) * k;
        }
        if (options.overflow == EllipsisEnd || options.overflow == EllipsisMiddle) {
            // Set after the natural width was measured. That width was rounded up, so text that
            // fits is not shortened.
            pango_layout_set_width(l, int(textRect.width * PANGO_SCALE));
            pango_layout_set_ellipsize(l, options.overflow == EllipsisEnd ? PANGO_ELLIPSIZE_END
                                                                          : PANGO_ELLIPSIZE_MIDDLE);
        }
    }

    if (pango_layout_get_unknown_glyphs_count(l) > 0)
        noteMissingGlyphs(text);

    cairo_save(cr);
    // A path left by the caller would otherwise become part of the clip; cairo_save does not set
    // it aside.
    cairo_new_path(cr);
    // Leaves out the fading strip, which is painted separately below; painting it here too would
    // hide the fade.
    cairo_rectangle(cr, rect.x, rect.y, rect.width - fade, rect.height);
    cairo_clip(cr);
    if (wrap) {
        // Wrapped lines never run below the text rectangle.
        cairo_rectangle(cr, textRect.x, textRect.y, textRect.width, textRect.height);
        cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, pen.redf(), pen.greenf(), pen.bluef(), pen.alphaf());
    cairo_move_to(cr, textRect.x, textRect.y);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);

    if (fade != 0) {
        const Rect fr{rect.x + rect.width - fade, rect.y, fade, rect.height};
        cairo_save(cr);
        cairo_rectangle(cr, fr.x, fr.y, fr.width, fr.height);
        cairo_clip(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, textRect.x, textRect.y);
        // The glyph outlines become a second clip within the strip, so the gradient filled below
        // shows only inside the letters.
        pango_cairo_layout_path(cr, l);
        cairo_clip(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(fr.x, fr.y, fr.x + fr.width, fr.y);
        cairo_pattern_add_color_stop_rgba(g, 0, pen.redf(), pen.greenf(), pen.bluef(), pen.alphaf());
        // The same colour with alpha 0, so the text turns transparent without changing its hue.
        cairo_pattern_add_color_stop_rgba(g, 1, pen.redf(), pen.greenf(), pen.bluef(), 0);
        cairo_set_source(cr, g);
        cairo_rectangle(cr, fr.x, fr.y, fr.width, fr.height);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_restore(cr);
    }
}

void InstallTextMeasureBackend()
{
    TextMeasureBackend b;
    // The temporary description lives until the full call has returned. Converting on each call
    // also lets a family registered later take effect.
    b.textWidth = [](const Font& f, std::string_view text) { return nsTextWidthF(to_ns(f).get(), text); };
    b.fontHeight = [](const Font& f) { return nsFontHeight(to_ns(f).get()); };
    b.wrapSize = [](const Font& f, std::string_view text, float width) {
        return nsWrapTextSizeF(to_ns(f).get(), text, width);
    };
    SetTextMeasureBackend(std::move(b));
}

} // namespace ui
