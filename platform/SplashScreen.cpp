/*
 * Builds, sizes and shows a picture window entirely in its constructor, then paints the labels
 * over the picture in the order they were added.
 */
#include "platform/SplashScreen.h"

#include "ui/Painter.h"
#include "ui/WindowPrivate.h"

namespace {
class SplashScreenPrivate : public ui::WindowPrivate
{
public:
    explicit SplashScreenPrivate(ui::Window* owner) : WindowPrivate(owner, nullptr, ui::AcrylicNone, ui::SplashWindow) {}
};
} // namespace

SplashScreen::SplashScreen(const std::string& imageName) : ui::Window(*new SplashScreenPrivate(this))
{
    setFlags(flags() | NotAParent);
    m_image.loadResource(imageName);
    // The callback reads m_image, so the picture is loaded before this; 400 by 300 at scale 1.5
    // gives 600 by 450.
    setClientSizeFixed([this] {
        const ui::Size s = m_image.imageSize();
        return ui::Size{s.width * scaleDPI(), s.height * scaleDPI()};
    });
    centerToParent();
    showWindow(true);
}

SplashScreen::~SplashScreen() { m_labels.clear(); }

void SplashScreen::addLabel(const std::string& text, ui::Point pos, ui::Font font, Color color)
{
    const float k = scaleDPI();
    // The position is scaled once, here: (10, 20) at scale 2 is stored as (20, 40), and draw uses
    // it unchanged.
    m_labels.push_back(std::make_unique<SplashLabel>(SplashLabel{text, {pos.x * k, pos.y * k}, std::move(font), color}));
    const ui::Size s = clientSize();
    redrawRect({0, 0, s.width, s.height});
}

void SplashScreen::draw(ui::Painter& painter, ui::Rect rect)
{
    const ui::Size s = m_image.imageSize();
    // A picture without a size is skipped, but the labels are still drawn.
    if (s.width > 0 && s.height > 0)
        painter.drawImage(rect, m_image, 1.0f);
    for (const auto& label : m_labels) {
        painter.setFont(label->font);
        painter.setFillColor(label->color);
        painter.setColor(label->color);
        painter.drawText({label->position.x, label->position.y, rect.width, rect.height}, label->text,
                         ui::Left | ui::Top);
    }
}
