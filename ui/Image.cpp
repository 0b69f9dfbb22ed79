/*
 * Loads images from files, byte buffers, resources and raw RGBA, and keeps them in ImagePrivate as
 * premultiplied bitmaps, an SVG document or a symbol drawer. The loaders of Image clear the old
 * content first, so a failed load leaves the image empty; loadSymbol alone clears after it has
 * accepted the name. Decoded bitmaps enter through adopt, which takes the size from the first one,
 * while an SVG document delivers its rasters through a callback into loadRGBA. Decoding and stock
 * icons go through one process-wide backend.
 */
#include "ui/Image.h"

#include "core/FileAccess.h"
#include "core/Paths.h"
#include "core/ResourceBuffer.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"
#include "ui/SVG_Document.h"

#include <cmath>
#include <string>
#include <utility>

namespace ui {

namespace {

ImageBackend& backend()
{
    // A function-local static is built on first use, so the backend can be installed or read
    // whatever the order of static initialisation.
    static ImageBackend b;
    return b;
}

struct Rgba
{
    int r, g, b, a;
};

// Divides the alpha back out, rounding to nearest by adding a / 2. At alpha 128 a stored 64 gives
// (64 * 255 + 64) / 128 = 128. Alpha 0 is passed through, which also avoids a division by zero,
// and min caps a channel stored larger than its alpha.
Rgba unpremultiply(std::uint32_t px)
{
    const int a = int(px >> 24);
    int r = int((px >> 16) & 0xff), g = int((px >> 8) & 0xff), b = int(px & 0xff);
    if (a > 0 && a < 255) {
        r = std::min(255, (r * 255 + a / 2) / a);
        g = std::min(255, (g * 255 + a / 2) / a);
        b = std::min(255, (b * 255 + a / 2) / a);
    }
    return {r, g, b, a};
}

// The inverse of unpremultiply: 128 at alpha 128 gives (128 * 128 + 127) / 255 = 64. The channels
// must lie in 0 to 255, since the shifts below do not mask them.
std::uint32_t premultiply(Rgba c)
{
    if (c.a < 255) {
        c.r = (c.r * c.a + 127) / 255;
        c.g = (c.g * c.a + 127) / 255;
        c.b = (c.b * c.a + 127) / 255;
    }
    return (std::uint32_t(c.a) << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
}

// The sizes looked for in an icon set, smallest first.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512, 1024};

} // namespace

ImageBackend SetImageBackend(ImageBackend next)
{
    return std::exchange(backend(), std::move(next));
}

Bitmap GrayscaleBitmap(const Bitmap& source)
{
    Bitmap out = source;
    for (auto& px : out.pixels) {
        Rgba c = unpremultiply(px);
        // The grey comes from the unpremultiplied colour, so apart from rounding a translucent
        // pixel gets the same grey as an opaque one of its colour.
        const int grey = Color::grayscale(c.r, c.g, c.b);
        c.r = c.g = c.b = grey;
        px = premultiply(c);
    }
    return out;
}

Bitmap RecolorBitmap(const Bitmap& source, Color from, Color to)
{
    Bitmap out = source;
    if (from.alpha() != 255)
        return out;
    for (auto& px : out.pixels) {
        Rgba c = unpremultiply(px);
        // The comparison sees the colour after rounding. At low alpha that can differ from the one
        // first drawn: 100 at alpha 10 is stored as 4 and comes back as 102.
        if (c.r == from.red() && c.g == from.green() && c.b == from.blue()) {
            c.r = to.red();
            c.g = to.green();
            c.b = to.blue();
            px = premultiply(c);
        }
    }
    return out;
}

// ---- ImagePrivate ----------------------------------------------------------

ImagePrivate::ImagePrivate() = default;
// Defined here because the header only declares SVG_Document, and unique_ptr needs the complete
// type to delete it.
ImagePrivate::~ImagePrivate() = default;

// The SVG document is unloaded but kept, so svgOf can reuse it with its callback. colorProvider is
// kept as well, so a colour set once also serves symbols loaded later.
void ImagePrivate::clear()
{
    bitmaps.clear();
    size = {};
    if (svg_)
        svg_->unload();
    drawer = nullptr;
}

bool ImagePrivate::adopt(std::vector<Bitmap> representations)
{
    if (representations.empty() || representations.front().isEmpty())
        return false;
    // The size has to be read before the move below takes the vector's contents.
    size = {float(representations.front().width), float(representations.front().height)};
    bitmaps = std::move(representations);
    return true;
}

bool ImagePrivate::loadRGBA(int width, int height, std::span<const unsigned char> rgba)
{
    // The product is formed in size_t, so large dimensions do not overflow int. The check keeps
    // the loop below inside the buffer; surplus bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
        return false;
    Bitmap bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < bmp.pixels.size(); ++i) {
        const unsigned char* p = rgba.data() + i * 4;
        bmp.pixels[i] = premultiply({p[0], p[1], p[2], p[3]});
    }
    std::vector<Bitmap> reps;
    reps.push_back(std::move(bmp));
    return adopt(std::move(reps));
}

// One pass that keeps the best so far. With square bitmaps of 16, 32 and 64, a target of 20 x 20
// starts at 16, moves to 32 as the first one big enough, and stays there because 64 is not
// narrower; a target of 100 x 100 ends at 64. Returns null when no bitmap has content. The pointer
// refers into `bitmaps` and is valid until that vector changes.
const Bitmap* ImagePrivate::bitmapFor(float width, float height) const
{
    const Bitmap* best = nullptr;
    for (const auto& b : bitmaps) {
        if (b.isEmpty())
            continue;
        if (!best) {
            best = &b;
            continue;
        }
        const bool bigEnough = b.width >= width && b.height >= height;
        const bool bestBigEnough = best->width >= width && best->height >= height;
        if (bigEnough && (!bestBigEnough || b.width < best->width))
            best = &b;
        else if (!bigEnough && !bestBigEnough && b.width > best->width)
            best = &b;
    }
    return best;
}

// ---- Image -----------------------------------------------------------------

Image::Image() : m_d(std::make_unique<ImagePrivate>()) {}
Image::~Image() = default;

void Image::unload()
{
    m_d->clear();
}

namespace {

bool decode(ImagePrivate& d, std::span<const unsigned char> bytes)
{
    Bitmap bmp;
    // The function is tested before the call because an empty std::function throws when called.
    if (bytes.empty() || !backend().decode || !backend().decode(bytes, bmp))
        return false;
    std::vector<Bitmap> reps;
    reps.push_back(std::move(bmp));
    return d.adopt(std::move(reps));
}

// The image's SVG document, made on first use; its rasters become the bitmap.
SVG_Document* svgOf(ImagePrivate& d)
{
    if (!d.svg_) {
        // The callback may hold a plain pointer because ImagePrivate owns the document that keeps
        // the callback. It clears the old raster first, so one that loadRGBA rejects leaves no
        // stale bitmap behind.
        ImagePrivate* self = &d;
        d.svg_ = SVG_Document::create([self](int w, int h, std::span<const unsigned char> rgba) {
            self->bitmaps.clear();
            self->size = {};
            self->loadRGBA(w, h, rgba);
        });
    }
    return d.svg_.get();
}

} // namespace

bool Image::loadFile(const std::string& path)
{
    m_d->clear();
    if (MatchesExtensions(path, {"svg"})) {
        SVG_Document* svg = svgOf(*m_d);
        return svg && svg->loadFile(path);
    }
    Buffer bytes;
    if (!qv::file_to_buffer(path, bytes))
        return false;
    return decode(*m_d, bytes);
}

bool Image::loadBuffer(std::span<const unsigned char> bytes)
{
    m_d->clear();
    if (SVG_Document::isSVG(bytes)) {
        SVG_Document* svg = svgOf(*m_d);
        return svg && svg->loadBuffer(bytes);
    }
    return decode(*m_d, bytes);
}

bool Image::loadResource(const std::string& name)
{
    m_d->clear();
    if (loadSymbol(name))
        return true;
    const Buffer bytes = LoadResourceBuffer(name);
    if (bytes.empty())
        return false;
    return loadBuffer(bytes);
}

bool Image::loadSymbol(const std::string& name)
{
    // With position 0, rfind can match only at the very start of the name.
    if (name.size() <= 6 || name.rfind("symbol:", 0) != 0)
        return false;
    m_d->clear();
    ImagePrivate* d = m_d.get();
    // The drawer is stored in the object `d` points to, so the pointer lives as long as it is
    // needed; the name is copied. The colour is chosen anew at each draw: the caller's, then the
    // provider's, then the default text colour.
    m_d->drawer = [d, name](Painter& painter, Rect r, float opacity, std::optional<Color> color) {
        Color c;
        if (color)
            c = *color;
        else if (d->colorProvider)
            c = d->colorProvider();
        else
            c = ColorSettings::defaultSettings().textColor();
        c.setAlphaf(c.alphaf() * opacity);
        // Leaves a quarter of the shorter side free at each edge: in a 32 x 32 rectangle b is 8
        // and the symbol gets the middle 16 x 16.
        const float b = std::floor(std::min(r.width, r.height) * 0.25f);
        DrawSymbol(name, painter, {r.x + b, r.y + b, r.width - 2 * b, r.height - 2 * b}, c);
    };
    return true;
}

bool Image::loadResourceIcon(const Scaler&, const std::string& name, int size)
{
    m_d->clear();
    std::string base = name;
    const auto dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    std::vector<Bitmap> kept;
    for (int s : kIconSizes) {
        const Buffer bytes = LoadResourceBuffer(base + "_" + std::to_string(s) + ".png");
        Bitmap bmp;
        // A resolution that is absent or does not decode is skipped, so a set need not have them
        // all.
        if (bytes.empty() || !backend().decode || !backend().decode(bytes, bmp))
            continue;
        // At size 48, files of 16, 24, 32 and 48 pixels are kept. The sizes are tried in ascending
        // order, so adopt reports the smallest kept one as the image's size, while bitmapFor still
        // chooses among all of them. If none is small enough, the load fails.
        if (bmp.width <= size)
            kept.push_back(std::move(bmp));
    }
    return m_d->adopt(std::move(kept));
}

bool Image::loadStockIcon(const Scaler&, Stock stock, int size)
{
    m_d->clear();
    if (stock != Folder && stock != Document)
        return false;
    Bitmap bmp;
    if (!backend().stockIcon || !backend().stockIcon(stock, size, bmp))
        return false;
    std::vector<Bitmap> reps;
    reps.push_back(std::move(bmp));
    return m_d->adopt(std::move(reps));
}

void Image::setDrawColor(std::function<Color()> provider)
{
    m_d->colorProvider = std::move(provider);
}

Size Image::imageSize() const
{
    if (m_d->drawer)
        return {32767, 32767};
    return m_d->size;
}

bool Image::isEmpty() const
{
    // An SVG document counts as content once its raster has arrived in `bitmaps`.
    return !m_d->drawer && m_d->bitmaps.empty();
}

} // namespace ui
