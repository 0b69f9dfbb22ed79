#pragma once
// A scrollable view of one image: a centred, transparent image viewer whose
// default size (the image's) is the contents size. A line step is 1/32 of
// the image's width or height (1 below 2 pixels).
#include "ui/Icon.h"
#include "ui/ScrollableWidget.h"

class ImageFrame : public ui::ScrollableWidget
{
public:
    explicit ImageFrame(ui::Window& window);

    ui::ImageViewer& viewer() const { return *m_viewer; }

private:
    void onImageChanged();

    ui::ImageViewer* m_viewer;
};
