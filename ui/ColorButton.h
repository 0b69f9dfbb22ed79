#pragma once
// A button that shows one colour as a swatch: a click picks another in the
// colour dialog, Ctrl+C copies it as "#RRGGBB", Ctrl+V pastes one.
#include "core/Color.h"
#include "ui/Button.h"

#include <memory>
#include <string>

class ColorButton : public ui::Button
{
public:
    // `title` is the title of the colour dialog the button opens.
    ColorButton(const std::string& title, ui::Window& window);

    // Emitted on every setColor, also for an unchanged colour; posted to the
    // GUI thread when set from another thread.
    qv::signal<> changed;

    Color color() const { return m_color; }
    // Stores the colour, shows its "#RRGGBB" form as tip and text, repaints
    // and emits `changed`.
    void setColor(Color color);
    const std::string& title() const { return m_title; }

    void onKeyDown(const KeyEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 3; }

private:
    Color m_color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    std::string m_title;
    // Expires with the button; posted emissions hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
