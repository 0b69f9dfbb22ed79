#pragma once
// A button that shows a font's description ("Inter 12pt") in that font: a
// click picks another in the font dialog; +, -, the arrow keys and the
// mouse wheel change the size within 12 to 48 points.
#include "ui/Button.h"
#include "ui/Font.h"

#include <memory>
#include <string>

class FontCtrl : public ui::Button
{
public:
    // `title` is the title of the font dialog the control opens; the
    // control starts with the application font.
    FontCtrl(const std::string& title, ui::Window& window);

    // Emitted on every setFont, also for an unchanged font; posted to the
    // GUI thread when set from another thread.
    qv::signal<> changed;

    // The own font becomes the font; the text shows it, `changed` is
    // emitted and the window is told that the UI metrics changed.
    void setFont(const ui::Font& font);
    // The size moved by delta, kept within 12 to 48 points.
    void changeSize(int delta);
    const std::string& title() const { return m_title; }

    void onMouseWheel(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 3; }

private:
    std::string m_title;
    // Expires with the control; posted emissions hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
