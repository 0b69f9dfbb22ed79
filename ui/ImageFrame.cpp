/*
 * Puts an ImageViewer into a scroll view and, on its imageChanged, refreshes the contents size and
 * the scroll steps.
 */
#include "ui/ImageFrame.h"

ImageFrame::ImageFrame(ui::Window& window) : ui::ScrollableWidget(window)
{
    m_viewer = new ui::ImageViewer(window);
    m_viewer->setTransparent(true);
    m_viewer->setCentered(true);
    setContents(m_viewer);
    connect(m_viewer->imageChanged, *this, &ImageFrame::onImageChanged);
}

void ImageFrame::onImageChanged()
{
    updateContentsSize();
    const ui::Size s = m_viewer->image().imageSize();
    const auto step = [](float length) {
        // A width of 800 gives a step of 25. Lengths below 64 give 1, and so does an empty image.
        const int n = int(length / 32);
        return n < 2 ? 1 : n;
    };
    horizontalBar().scroller().setStep(step(s.width));
    verticalBar().scroller().setStep(step(s.height));
}
