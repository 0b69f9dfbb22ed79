/*
 * Shows images as widgets. Icon picks its loader from the name once, at construction, and
 * stretches the result over its rectangle. ImageViewer can be reloaded at any time: loads and
 * unloads emit imageChanged, and the handler connected in its constructor invalidates the widget.
 */
#include "ui/Icon.h"

#include "core/Paths.h"
#include "ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Icon sets are resources named "name.icns".
bool isIconSetName(const std::string& name) { return GetFileExtension(name) == "icns"; }

// ImageViewer::draw divides by both dimensions, so neither may be 0. Symbols pass, as their
// imageSize is 32767 x 32767.
bool hasContent(const Image& image)
{
    const Size s = image.imageSize();
    return s.width > 0 && s.height > 0;
}

} // namespace

// ---- Icon -------------------------------------------------------------------------

Icon::Icon(const std::string& name, int size, Window& window) : Widget(window), m_size(size)
{
    setTransparent(true);
    setTabStop(false);
    if (isIconSetName(name))
        m_image.loadResourceIcon(*this, name, size);
    else
        m_image.loadResource(name);
}

void Icon::draw(Painter& painter, Rect rect)
{
    if (hasContent(m_image))
        painter.drawImage(rect, m_image, 1.0f);
}

int Icon::defaultWidth() const { return int(float(m_size) * scaleUIX()); }

int Icon::defaultHeight() const { return int(float(m_size) * scaleUIX()); }

// ---- ImageViewer --------------------------------------------------------------------

ImageViewer::ImageViewer(Window& window) : Widget(window)
{
    setTabStop(false);
    connect(imageChanged, [this] { invalidate(); });
}

bool ImageViewer::loadFile(const std::string& path)
{
    const bool ok = m_image.loadFile(path);
    // Emitted after a failed load too: Image::loadFile clears the old picture first, so the viewer
    // has to repaint either way.
    imageChanged();
    return ok;
}

bool ImageViewer::loadBuffer(std::span<const unsigned char> bytes)
{
    const bool ok = m_image.loadBuffer(bytes);
    imageChanged();
    return ok;
}

void ImageViewer::unload()
{
    m_image.unload();
    imageChanged();
}

void ImageViewer::setCentered(bool centered)
{
    m_centered = centered;
    invalidate();
}

void ImageViewer::draw(Painter& painter, Rect rect)
{
    if (!hasContent(m_image))
        return;
    const Size is = m_image.imageSize();
    // The smaller ratio makes both sides fit: a 200 x 100 image in a 100 x 100 rectangle gets k =
    // 0.5 and is drawn 100 x 50. Smaller images are enlarged by the same rule.
    const float k = std::min(rect.width / is.width, rect.height / is.height);
    Rect r{rect.x, rect.y, is.width * k, is.height * k};
    if (m_centered) {
        // The offsets are cut to whole numbers: a spare height of 25 moves the image down by 12,
        // not 12.5.
        r.x += std::trunc((rect.width - r.width) * 0.5f);
        r.y += std::trunc((rect.height - r.height) * 0.5f);
    }
    painter.drawImage(r, m_image, 1.0f);
}

void ImageViewer::onMouseDown(const MouseEvent&) { clicked(); }

int ImageViewer::defaultWidth() const { return int(m_image.imageSize().width); }

int ImageViewer::defaultHeight() const { return int(m_image.imageSize().height); }

} // namespace ui
