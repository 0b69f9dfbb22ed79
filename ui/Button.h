#pragma once
// The push button (its least form: the basic widgets complete it): a caption
// ("&" marks a mnemonic), a clicked signal emitted through the GUI task
// queue, pressed by a left click or by Space, Return and Enter.
#include "ui/Widget.h"

#include <string>

namespace ui {

class Button : public Widget
{
public:
    Button(const std::string& text, Window& window);

    qv::signal<> clicked;

    int accessibilityId() const override { return 5; }
    int defaultWidth() const override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onSetFocus() override { invalidate(); }
    void onKillFocus() override { invalidate(); }
    void draw(Painter& painter, Rect rect) override;

private:
    bool m_pressed = false;
};

} // namespace ui
