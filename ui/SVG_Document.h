#pragma once
// A vector image. Every rasterisation (width, height, unpremultiplied RGBA
// bytes, rows of 4 x width bytes, top row first) goes to the raster callback
// given at construction. Parsing and rendering are done by a private part
// that the platform layer's backend makes (SVG_DocumentPrivate); without a
// backend, documents do not load.
//
// A document is rasterised again only when the pixel size asked for
// changes, so drawing at the same size reuses the owner's bitmap.
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The parser and renderer under an SVG_Document, made by the platform layer.
class SVG_DocumentPrivate
{
public:
    virtual ~SVG_DocumentPrivate() = default;
    // Parse; false when the file or bytes are not a readable SVG document.
    virtual bool loadFile(const std::string& path) = 0;
    virtual bool loadData(std::span<const unsigned char> bytes) = 0;
    // The document's own size in pixels (the view box's when only that is
    // given); (0, 0) when it has none.
    virtual ui::Size size() const = 0;
    // Renders the whole document scaled into width x height pixels on a
    // transparent background, as unpremultiplied RGBA rows; false when it
    // cannot.
    virtual bool renderRGBA(int width, int height, std::vector<unsigned char>& rgba) = 0;
};

class SVG_Document
{
public:
    using RasterCallback = std::function<void(int width, int height, std::span<const unsigned char> rgba)>;

    explicit SVG_Document(RasterCallback raster);
    virtual ~SVG_Document();
    SVG_Document(const SVG_Document&) = delete;
    SVG_Document& operator=(const SVG_Document&) = delete;

    // The bytes contain "<svg" (case matters); false for fewer than 4 bytes.
    static bool isSVG(std::span<const unsigned char> bytes);

    // Drop the current document, parse, rasterise at once at the document's
    // own size (each side rounded down) and hand the raster to the callback;
    // true on success. A document without a size of at least one pixel a
    // side fails. After a failure the document is empty.
    virtual bool loadFile(const std::string& path);
    virtual bool loadBuffer(std::span<const unsigned char> bytes);
    virtual void unload();
    // No document is loaded.
    virtual bool isNull() const;
    // For drawing into r: rasterises at floor(k W) x floor(k H), k =
    // max(1, min(2 r.width / W, 2 r.height / H)), when that differs from the
    // last raster, and returns the raster's proportions fitted into r and
    // centred on whole pixels. Only for a loaded document.
    virtual ui::Rect render(ui::Rect r);

    // A new document through the installed factory, else a plain one.
    static std::unique_ptr<SVG_Document> create(RasterCallback raster);
    using Factory = std::function<std::unique_ptr<SVG_Document>(RasterCallback)>;
    // Installs the factory and returns the previous one.
    static Factory setFactory(Factory factory);

    // The maker of private parts, installed by the platform layer.
    using Backend = std::function<std::unique_ptr<SVG_DocumentPrivate>()>;
    static Backend setBackend(Backend backend);

protected:
    void raster(int width, int height, std::span<const unsigned char> rgba) const
    {
        if (m_raster)
            m_raster(width, height, rgba);
    }

private:
    bool adopt(std::unique_ptr<SVG_DocumentPrivate> d);
    void renderToSize(int width, int height);

    RasterCallback m_raster;
    std::unique_ptr<SVG_DocumentPrivate> m_d;
    ui::Size m_last;
};
