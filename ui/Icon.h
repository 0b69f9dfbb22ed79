#pragma once
// The image widgets: Icon, a named image at a fixed size in UI units, and
// ImageViewer, a loaded picture scaled to fit (its proportions kept), at the
// origin or centred.
#include "ui/Image.h"
#include "ui/Widget.h"

#include <span>
#include <string>

namespace ui {

class Icon : public Widget
{
public:
    // An icon set ("name.icns") is read at the resolutions up to `size`;
    // any other name is loaded as one resource image.
    Icon(const std::string& name, int size, Window& window);

    const Image& image() const { return m_image; }
    int iconSize() const { return m_size; }

    void draw(Painter& painter, Rect rect) override;
    int defaultWidth() const override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 7; }

private:
    Image m_image;
    int m_size;
};

class ImageViewer : public Widget
{
public:
    explicit ImageViewer(Window& window);

    // Emitted at once on every mouse press.
    qv::signal<> clicked;
    // Emitted after every load and unload (posted from other threads); the
    // viewer repaints itself on it.
    qv::signal<> imageChanged;

    bool loadFile(const std::string& path);
    bool loadBuffer(std::span<const unsigned char> bytes);
    void unload();
    const Image& image() const { return m_image; }
    bool isCentered() const { return m_centered; }
    void setCentered(bool centered);

    void draw(Painter& painter, Rect rect) override;
    void onMouseDown(const MouseEvent& e) override;
    // The image's size, truncated; 0 without an image.
    int defaultWidth() const override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 7; }

private:
    Image m_image;
    bool m_centered = false;
};

} // namespace ui
