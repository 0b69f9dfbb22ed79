#pragma once
// The look of the application: for colour set 0 the visual style, the
// colours and the font; for any other set its colours only. Nothing changes
// while the user edits: Apply and OK write everything to the application,
// store it and repaint every window; Cancel changes nothing.
#include "ui/Dialog.h"

#include <array>
#include <memory>

class ColorButton;
class FontCtrl;

namespace ui {
class Button;
class Menu;
class ValueCombo;
} // namespace ui

class AppearanceDlg : public ui::Dialog
{
public:
    AppearanceDlg(int colorSet, WindowId parent);
    ~AppearanceDlg() override;

    // OK and Apply apply; true (close) for all but Apply.
    bool done(int result) override;

    // Sets the thirteen buttons to the scheme of the row (0 to 14).
    void onColorSchemeChanged(int row);
    // Shows the scheme the buttons match, else "(Custom)".
    void updateColorSchemeSelection();
    // Sets the font control to the scheme of the row (0 to 4).
    void onFontSchemeChanged(int row);
    // Shows the font scheme the control matches, else "(Custom)".
    void updateFontSchemeSelection();

    // The controls; null where the set has none.
    ui::ValueCombo* themeCombo() const { return m_theme; }
    ui::ValueCombo* colorSchemeCombo() const { return m_colorScheme; }
    ColorButton* colorButton(int index) const { return m_buttons[size_t(index)]; }
    ui::ValueCombo* fontSchemeCombo() const { return m_fontScheme; }
    FontCtrl* fontCtrl() const { return m_fontCtrl; }
    // The menu behind "More..." and its button (null without further sets).
    ui::Menu* moreMenu() const { return m_menu.get(); }
    ui::Button* moreButton() const { return m_more; }

private:
    int m_colorSet;
    ui::ValueCombo* m_theme = nullptr;
    ui::ValueCombo* m_colorScheme = nullptr;
    std::array<ColorButton*, 13> m_buttons{};
    ui::ValueCombo* m_fontScheme = nullptr;
    FontCtrl* m_fontCtrl = nullptr;
    std::unique_ptr<ui::Menu> m_menu;
    ui::Button* m_more = nullptr;
};
