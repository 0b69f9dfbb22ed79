/*
 * Loads an SVG through a replaceable backend and passes RGBA rasters of it to the owner's
 * callback. Both load functions drop the old document, let the backend parse the new one and hand
 * it to adopt, which checks its size and renders it once at that size. Later render calls choose a
 * raster size for a target rectangle, and renderToSize skips a size equal to the last one
 * requested. The factory and backend are shared by the whole process.
 */
#include "ui/SVG_Document.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

SVG_Document::Factory& factory()
{
    static SVG_Document::Factory f;
    return f;
}

SVG_Document::Backend& backend()
{
    static SVG_Document::Backend b;
    return b;
}

// The largest raster a side may have (the limit of the drawing surfaces).
constexpr int kMaxSide = 32767;

} // namespace

SVG_Document::SVG_Document(RasterCallback raster) : m_raster(std::move(raster)) {}

SVG_Document::~SVG_Document() = default;

bool SVG_Document::isSVG(std::span<const unsigned char> bytes)
{
    // A plain search through all the bytes, so an XML declaration or comment before the tag does
    // no harm.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("<svg") != std::string_view::npos;
}

bool SVG_Document::adopt(std::unique_ptr<SVG_DocumentPrivate> d)
{
    const ui::Size s = d->size();
    // A size that is not finite and at least one pixel would make the
    // raster size undefined.
    if (!(std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 1 && s.height >= 1))
        return false;
    m_d = std::move(d);
    // Capping at 32768, one above the limit, keeps the conversion to int defined while
    // renderToSize still sees the side as too large.
    renderToSize(int(std::min(std::floor(s.width), float(kMaxSide) + 1)),
                 int(std::min(std::floor(s.height), float(kMaxSide) + 1)));
    return true;
}

bool SVG_Document::loadFile(const std::string& path)
{
    // Unloading first means a failed load leaves the document null rather than showing the
    // previous one.
    unload();
    if (!backend())
        return false;
    std::unique_ptr<SVG_DocumentPrivate> d = backend()();
    return d && d->loadFile(path) && adopt(std::move(d));
}

bool SVG_Document::loadBuffer(std::span<const unsigned char> bytes)
{
    unload();
    if (!backend())
        return false;
    std::unique_ptr<SVG_DocumentPrivate> d = backend()();
    return d && d->loadData(bytes) && adopt(std::move(d));
}

void SVG_Document::unload()
{
    m_d.reset();
    // Forgetting the last size lets the next document render even at the same size as this one.
    m_last = {};
}

bool SVG_Document::isNull() const { return !m_d; }

void SVG_Document::renderToSize(int width, int height)
{
    if (ui::Size{float(width), float(height)} == m_last)
        return;
    // Stored before the checks, so a size that is refused or fails to render is not tried again on
    // every call.
    m_last = {float(width), float(height)};
    // Too large for a drawing surface: nothing is drawn.
    if (!m_d || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return;
    std::vector<unsigned char> rgba;
    if (m_d->renderRGBA(width, height, rgba) && rgba.size() == size_t(width) * size_t(height) * 4)
        raster(width, height, rgba);
}

ui::Rect SVG_Document::render(ui::Rect r)
{
    if (!m_d)
        return r;
    const ui::Size s = m_d->size();
    // Aims at twice the target's size while keeping proportions, and never goes below the
    // document's own size: a 100 x 50 document in a 200 x 200 rectangle gives min(4, 8) = 4, a 400
    // x 200 raster.
    float k = std::min(2 * r.width / s.width, 2 * r.height / s.height);
    if (!(k >= 1))
        k = 1;
    const double w = std::floor(double(k) * s.width), h = std::floor(double(k) * s.height);
    renderToSize(int(std::min(w, double(kMaxSide) + 1)), int(std::min(h, double(kMaxSide) + 1)));
    // Fit the raster's proportions into r, centred on whole pixels.
    const ui::Size fitted = ui::Size{float(w), float(h)}.fittedTo(r.size());
    r.setWidth(fitted.width, ui::HAlignCenterTrunc);
    r.setHeight(fitted.height, ui::VAlignCenterTrunc);
    return r;
}

std::unique_ptr<SVG_Document> SVG_Document::create(RasterCallback raster)
{
    if (factory())
        return factory()(std::move(raster));
    return std::make_unique<SVG_Document>(std::move(raster));
}

SVG_Document::Factory SVG_Document::setFactory(Factory next) { return std::exchange(factory(), std::move(next)); }

SVG_Document::Backend SVG_Document::setBackend(Backend next) { return std::exchange(backend(), std::move(next)); }
