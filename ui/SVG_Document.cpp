#include "ui/SVG_Document.h"

#include <string_view>
#include <utility>

namespace {
SVG_Document::Factory& factory()
{
    static SVG_Document::Factory f;
    return f;
}
} // namespace

bool SVG_Document::isSVG(std::span<const unsigned char> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("<svg") != std::string_view::npos;
}

std::unique_ptr<SVG_Document> SVG_Document::create(RasterCallback raster)
{
    if (!factory())
        return nullptr;
    return factory()(std::move(raster));
}

SVG_Document::Factory SVG_Document::setFactory(Factory next)
{
    return std::exchange(factory(), std::move(next));
}
