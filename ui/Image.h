#pragma once
// The toolkit's image: an icon, a picture, an SVG document rasterised for the
// size it is drawn at, or a symbol drawn as vector graphics in a colour chosen
// when drawing. Sizes are points, one point per pixel of the first bitmap.
//
// Decoding (PNG and the other formats of the platform) and the system's stock
// icons come from a backend that the platform layer installs at start-up;
// without it only symbols and raw pixels load.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class SVG_Document;

namespace ui {

class Painter;
class Scaler;

// Pixels of one bitmap: premultiplied ARGB in native 32-bit words, rows of
// `width` words, top row first (the layout of a cairo ARGB32 surface).
struct Bitmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// A copy with every pixel turned to its grey (Color::grayscale); alpha kept.
Bitmap GrayscaleBitmap(const Bitmap& source);
// A copy in which the pixels whose colour is exactly `from` (compared
// unpremultiplied) take the red, green and blue of `to`, keeping their alpha.
// A `from` that is not fully opaque changes nothing.
Bitmap RecolorBitmap(const Bitmap& source, Color from, Color to);

class ImagePrivate;

class Image
{
public:
    enum Stock : int { Folder = 0, Document = 1 };

    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The resource name or stock icon the image came from; kept for the
    // image's owner, the loads leave it alone.
    std::variant<std::string, Stock> source;

    // Clears the content (bitmaps, SVG document, symbol drawer).
    void unload();
    // An SVG document for the extension "svg" (any case), else a decoded image.
    bool loadFile(const std::string& path);
    // An SVG document when the bytes contain "<svg", else a decoded image.
    bool loadBuffer(std::span<const unsigned char> bytes);
    // A symbol for "symbol:..." names, else the program resource of that name.
    bool loadResource(const std::string& name);
    // Accepts names longer than 6 characters that begin with "symbol:".
    bool loadSymbol(const std::string& name);
    // The resolutions of an icon resource ("name.icns" is read as the set
    // "name_16.png", "name_32.png", ...) whose pixel width is at most `size`.
    bool loadResourceIcon(const Scaler& scaler, const std::string& name, int size);
    // The system's folder or generic document icon.
    bool loadStockIcon(const Scaler& scaler, Stock stock, int size);
    // The colour of a symbol when the caller of a drawing operation gives none.
    void setDrawColor(std::function<Color()> provider);

    // The bitmap's size; 32767 x 32767 for a symbol; 0 x 0 when empty.
    Size imageSize() const;
    bool isEmpty() const;

    ImagePrivate& priv() const { return *m_d; }

private:
    std::unique_ptr<ImagePrivate> m_d;
};

class ImagePrivate
{
public:
    using Drawer = std::function<void(Painter&, Rect, float opacity, std::optional<Color>)>;

    ImagePrivate();
    ~ImagePrivate();

    // Makes a bitmap of width x height pixels from unpremultiplied RGBA bytes
    // (rows of 4 x width bytes) and adopts it.
    bool loadRGBA(int width, int height, std::span<const unsigned char> rgba);
    // Adopts the representations (the first gives the size); false when
    // there are none or the first is empty.
    bool adopt(std::vector<Bitmap> representations);
    void clear();

    // The representation to draw into a target of the given pixel size: the
    // smallest one at least that large, else the largest.
    const Bitmap* bitmapFor(float width, float height) const;

    std::vector<Bitmap> bitmaps;
    Size size;
    std::unique_ptr<SVG_Document> svg_;
    Drawer drawer;
    std::function<Color()> colorProvider;
};

// What the platform layer provides to load images.
struct ImageBackend
{
    // Decodes encoded image bytes (PNG and the like) into a bitmap.
    std::function<bool(std::span<const unsigned char>, Bitmap&)> decode;
    // The system icon for the stock value at about `size` pixels.
    std::function<bool(Image::Stock, int size, Bitmap&)> stockIcon;
};
// Installs the backend and returns the previous one.
ImageBackend SetImageBackend(ImageBackend backend);

} // namespace ui
