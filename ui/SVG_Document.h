#pragma once
// A vector image. Every rasterisation (width, height, unpremultiplied RGBA
// bytes, rows of 4 x width bytes) goes to the raster callback given at
// construction. The renderer behind it is made by a factory installed at
// start-up; without one, documents do not load.
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

class SVG_Document
{
public:
    using RasterCallback = std::function<void(int width, int height, std::span<const unsigned char> rgba)>;

    explicit SVG_Document(RasterCallback raster) : m_raster(std::move(raster)) {}
    virtual ~SVG_Document() = default;
    SVG_Document(const SVG_Document&) = delete;
    SVG_Document& operator=(const SVG_Document&) = delete;

    // The bytes contain "<svg".
    static bool isSVG(std::span<const unsigned char> bytes);

    // Parse, rasterise at once at the intrinsic size rounded down and hand
    // the raster to the callback; true on success.
    virtual bool loadFile(const std::string& path) = 0;
    virtual bool loadBuffer(std::span<const unsigned char> bytes) = 0;
    virtual void unload() = 0;
    // No document is loaded.
    virtual bool isNull() const = 0;
    // Rasterises again at floor(max(1, min(2 r.width / W, 2 r.height / H)))
    // times the intrinsic size W x H when that differs from the last raster,
    // and returns the rectangle of the document's aspect ratio fitted into r
    // and centred on whole points.
    virtual ui::Rect render(ui::Rect r) = 0;

    // A new document through the installed factory (null without one).
    static std::unique_ptr<SVG_Document> create(RasterCallback raster);
    using Factory = std::function<std::unique_ptr<SVG_Document>(RasterCallback)>;
    // Installs the factory and returns the previous one.
    static Factory setFactory(Factory factory);

protected:
    void raster(int width, int height, std::span<const unsigned char> rgba) const
    {
        if (m_raster)
            m_raster(width, height, rgba);
    }

private:
    RasterCallback m_raster;
};
