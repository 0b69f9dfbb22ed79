#pragma once
// The push button and its check-box form. A button shows a text (mnemonic
// marks removed) and/or an icon, may be checkable, flat (a tool-bar button
// without chrome), outlined, bold or of a custom face colour, and may carry a
// drop-down menu that a mouse press opens instead of clicking.
//
// `clicked` is always posted to the GUI task queue, never emitted inside the
// mouse or key handler that caused it.
#include "core/Color.h"
#include "ui/Image.h"
#include "ui/Widget.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ui {

class Menu;

class Button : public Widget
{
public:
    Button(const std::string& text, Window& window);
    ~Button() override;

    qv::signal<> clicked;

    // Stores the text without mnemonic marks, invalidates.
    void setText(const std::string& text) override;

    bool isPressed() const { return m_pressed; }
    // Stores the flag and invalidates, also without a change.
    void setPressed(bool pressed);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable) { m_checkable = checkable; }
    bool isFlat() const { return m_flat; }
    // A flat button is no tab stop.
    void setFlat(bool flat);
    bool isBold() const { return m_bold; }
    void setBold(bool bold);
    bool isOutlined() const { return m_outlined; }
    // Adds the chrome's shadow outline and makes the default height larger.
    void setOutlined(bool outlined);
    // The face colour in place of the theme's button colour; the owner calls
    // onSetColor() after setting it.
    const std::optional<Color>& customColor() const { return m_color; }
    void setCustomColor(std::optional<Color> color);
    virtual void onSetColor() {}

    // The icon from the program's resources; a size below 1 means 16 units.
    void setIconWithSize(const std::string& name, int size);
    void setIcon(const std::string& name) { setIconWithSize(name, 0); }
    const std::string& iconName() const { return m_iconName; }
    int iconSize() const { return m_iconSize; }
    const Image& icon() const { return m_icon; }
    // Recolours the icon's first colour to the second when drawing.
    void setAlteredIconColors(std::optional<std::pair<Color, Color>> colors);

    // The menu a mouse press opens (not owned); null for none.
    Menu* dropDownMenu() const { return m_dropDown; }
    void setDropDownMenu(Menu* menu) { m_dropDown = menu; }

    // Releases a pressed button: toggles a checkable one and posts `clicked`.
    void handleClick();
    // Runs the drop-down menu below the button, unless the last one closed
    // less than 150 ms ago.
    void onDropDown();

    // The steady clock of the drop-down debounce; tests replace it. Returns
    // the previous one (empty: the real clock).
    using Clock = std::chrono::steady_clock;
    static std::function<Clock::time_point()> setClock(std::function<Clock::time_point()> clock);

    void onMouseDown(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onKeyUp(const KeyEvent& e) override;
    void onSetFocus() override;
    void onKillFocus() override;
    void draw(Painter& painter, Rect rect) override;
    int defaultWidth() const override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 5; }

protected:
    // The colour of the text and of the icon (the disabled fade not applied).
    Color textColor() const;
    // The own or application font, bold when asked.
    Font buttonFont() const;

private:
    bool m_pressed = false;
    bool m_checked = false;
    bool m_checkable = false;
    bool m_outlined = false;
    bool m_bold = false;
    std::optional<Color> m_color;
    bool m_flat = false;
    int m_iconSize = 16;
    std::string m_iconName;
    Image m_icon;
    Menu* m_dropDown = nullptr;
    Clock::time_point m_lastDropDown{};
    Clock::time_point m_previousDropDown{};
    std::optional<std::pair<Color, Color>> m_iconColors;
    // Expires with the button; queued drop-downs hold it weakly.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

// A checkable button drawn as a box with a check mark and its text beside it.
class CheckBox : public Button
{
public:
    CheckBox(const std::string& text, Window& window);

    void draw(Painter& painter, Rect rect) override;
    int defaultHeight() const override;
};

} // namespace ui
