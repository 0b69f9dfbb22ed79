#pragma once
// The splash screen: a borderless window above the others, the size of its
// picture, centred on the screen, with text labels drawn over the picture.
// The application makes it while it starts and deletes it to close it.
#include "core/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Window.h"

#include <memory>
#include <string>
#include <vector>

class SplashScreen : public ui::Window
{
public:
    struct SplashLabel
    {
        std::string text;
        // Top-left corner in window points, multiplied by scaleDPI().
        ui::Point position;
        ui::Font font;
        Color color;
    };

    // Loads the image resource, sizes the window to it, centres it and shows it.
    explicit SplashScreen(const std::string& imageName);
    ~SplashScreen() override;

    // Appends a label and repaints the window at once.
    void addLabel(const std::string& text, ui::Point pos, ui::Font font, Color color);
    const std::vector<std::unique_ptr<SplashLabel>>& labels() const { return m_labels; }
    const ui::Image& image() const { return m_image; }

    void draw(ui::Painter& painter, ui::Rect rect) override;

private:
    std::vector<std::unique_ptr<SplashLabel>> m_labels;
    ui::Image m_image;
};
