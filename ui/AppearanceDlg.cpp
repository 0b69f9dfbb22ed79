/*
 * Keeps the scheme combos and the detailed controls in step in both directions: choosing a scheme
 * row fills the colour buttons or the font control, and changing one of these looks up the
 * matching scheme again. The controls hold the edited state, and done() is the place that carries
 * it to the application. Each further colour set is edited by another instance of the same dialog,
 * opened from the menu of the main one.
 */
#include "ui/AppearanceDlg.h"

#include "core/Formatter.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ColorButton.h"
#include "ui/FontCtrl.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Menu.h"
#include "ui/ProfileColor.h"
#include "ui/ThemeList.h"
#include "ui/UserColorSettings.h"
#include "ui/ValueCombo.h"

namespace {

const char* const kCustom = "(Custom)";

// The opaque colour i of the colour scheme.
Color schemeColor(int scheme, int i) { return ColorFromStored(ui::GetColorScheme(scheme).colors[size_t(i)]); }

} // namespace

// The controls are created and filled first and laid out afterwards. Theme and font controls exist
// only for set 0, the colour controls only when the application has a colour set; the other
// pointers stay null, and the methods below test them.
AppearanceDlg::AppearanceDlg(int colorSet, WindowId parent)
    : ui::Dialog("Appearance", parent, ui::AcrylicNone), m_colorSet(colorSet), m_menu(std::make_unique<ui::Menu>())
{
    Application* app = Application::instance();
    // Zero without an application, so a count of one or more further down also proves that app is
    // not null.
    const int sets = app ? app->colorSetCount() : 0;
    if (sets >= 2)
        setWindowTitle(qv::sprintf("%s Appearance", app->colorSetName(colorSet)));
    const bool main = colorSet == 0;

    if (main) {
        m_theme = new ui::ValueCombo(*this, false);
        qv::vector<std::string> names;
        // Stays -1 when the current theme is not in the list; the combo then starts without a row.
        int row = -1;
        const auto themes = ui::ThemeList();
        for (size_t i = 0; i < themes.size(); ++i) {
            names.push_back(ui::ThemeName(themes[i]));
            if (app && themes[i] == app->theme())
                row = int(i);
        }
        m_theme->setItems(std::move(names));
        m_theme->setValue(row, {});
    }

    if (sets >= 1) {
        m_colorScheme = new ui::ValueCombo(*this, false);
        connect(m_colorScheme->indexChanged, [this](int row) { onColorSchemeChanged(row); });
        qv::vector<std::string> names;
        for (int i = 0; i < ui::ColorScheme::Count; ++i)
            names.push_back(ui::GetColorScheme(i).name);
        m_colorScheme->setItems(std::move(names));
        // Gives a scheme name its colour: colour 3 of the scheme, brightened by 1.3. A name that
        // finds no scheme gets a default Color.
        m_colorScheme->colorFunction = [](std::string_view name) {
            const int scheme = ui::FindColorScheme(name);
            return scheme < 0 ? Color() : schemeColor(scheme, 3).brighter(1.3);
        };
        const UserColorSettings* set = app->userColorSet(colorSet);
        for (int i = 0; i < ui::ColorCount; ++i) {
            auto* button = new ColorButton(qv::sprintf("%s Color", ui::GetColorLabel(i)), *this);
            button->setColor(set ? set->getColor(i) : Color(0.0f, 0.0f, 0.0f, 1.0f));
            // Connected after the initial colour is set, so that setting it cannot run the scheme
            // lookup while later buttons are still null.
            connect(button->changed, [this] { updateColorSchemeSelection(); });
            m_buttons[size_t(i)] = button;
        }
        // Has to follow the loop because it reads every button.
        updateColorSchemeSelection();
    }

    if (main) {
        m_fontScheme = new ui::ValueCombo(*this, false);
        qv::vector<std::string> names;
        for (int i = 0; i < ui::FontScheme::Count; ++i)
            names.push_back(ui::GetFontScheme(i).name);
        m_fontScheme->setItems(std::move(names));
        m_fontCtrl = new FontCtrl("Application Font", *this);
        m_fontCtrl->setFont(app ? app->font() : ui::Font());
        connect(m_fontScheme->indexChanged, [this](int row) { onFontSchemeChanged(row); });
        connect(m_fontCtrl->changed, [this] { updateFontSchemeSelection(); });
        updateFontSchemeSelection();
    }

    auto* layout = new ui::HLayout(*this);
    auto* content = new ui::VLayout(*this, 12);
    content->setMargins(16, 16, 16, 16);
    layout->addFixed(content, 287);
    if (m_theme)
        content->addRow("Visual Style:", 90, m_theme, *this);
    if (m_colorScheme) {
        content->addRow("Color Scheme:", 90, m_colorScheme, *this);
        content->addSpacer(*this, 18);
        auto* group = new ui::GroupWidget("Color Settings", {}, 0, *this);
        ui::VLayout* rows = group->contents();
        rows->setMargins(20, 4, 20, 4);
        rows->setSpacing(3);
        for (int i = 0; i < ui::ColorCount; ++i) {
            const std::string label = ui::GetColorLabel(i);
            auto* row = new ui::HLayout(*this);
            row->addItemFixed(new ui::Label(label + ":", *this), 115);
            row->addItemFixed(m_buttons[size_t(i)], 60);
            rows->addFixed(row, 18);
            // A colour with an empty label has its row hidden, but its button still exists and
            // takes part in scheme matching and in storing.
            row->setVisible(!label.empty());
        }
        content->addRow(group);
    }
    if (main) {
        content->addSpacer(*this, 18);
        content->addRow("Font Scheme:", 90, m_fontScheme, *this);
        content->addVerticalLabel("Font:", *this);
        content->addRow(m_fontCtrl);
    }

    ui::BoxLayout* buttons = addButtons(layout, ui::ResultOK | ui::ResultCancel | ui::ResultApply);

    if (main && sets >= 2) {
        // Starts at 1 because set 0 is edited by this dialog: with three sets the menu lists sets
        // 1 and 2. The nested dialogs have a nonzero set and so get no "More..." button
        // themselves. The handler copies j, since it runs after the loop has ended.
        for (int j = 1; j < sets; ++j) {
            ui::Command* command = m_menu->addCommand(app->colorSetName(j));
            connect(command->triggered, [this, j] {
                AppearanceDlg dialog(j, windowId());
                dialog.doModal();
            });
        }
        buttons->addExpanded(new ui::SpacerItem(*this), 1);
        m_more = new ui::Button("More...", *this);
        m_more->setDropDownMenu(m_menu.get());
        buttons->addItem(m_more);
    }

    setWindowLayout(layout);
    setClientSizeFixed();
}

// Defined here, where ui::Menu is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
AppearanceDlg::~AppearanceDlg() { m_menu.reset(); }

void AppearanceDlg::onColorSchemeChanged(int row)
{
    // -1 (a custom set) and rows outside the table are no scheme.
    if (row < 0 || row >= ui::ColorScheme::Count || !m_colorScheme)
        return;
    for (int i = 0; i < ui::ColorCount; ++i)
        m_buttons[size_t(i)]->setColor(schemeColor(row, i));
}

// Converts the button colours to the stored form, the form the scheme table uses, before searching
// it. A result below 0 selects no row and shows the custom text instead.
void AppearanceDlg::updateColorSchemeSelection()
{
    if (!m_colorScheme)
        return;
    ui::StoredColors colors{};
    for (int i = 0; i < ui::ColorCount; ++i)
        colors[size_t(i)] = ColorToStored(m_buttons[size_t(i)]->color());
    const int row = ui::FindColorScheme(colors);
    m_colorScheme->setValue(row, row < 0 ? kCustom : std::string());
}

void AppearanceDlg::onFontSchemeChanged(int row)
{
    if (row < 0 || row >= ui::FontScheme::Count || !m_fontCtrl)
        return;
    m_fontCtrl->setFont(ui::GetFontScheme(row).font);
}

void AppearanceDlg::updateFontSchemeSelection()
{
    if (!m_fontScheme)
        return;
    const int row = ui::FindFontScheme(m_fontCtrl->font());
    m_fontScheme->setValue(row, row < 0 ? kCustom : std::string());
}

// Writes the controls to the application and returns whether the dialog may close. Apply writes
// the same values as OK but returns false, so the user can go on editing.
bool AppearanceDlg::done(int result)
{
    if (result != ui::ResultOK && result != ui::ResultApply)
        return true;
    Application* app = Application::instance();
    if (!app)
        return result == ui::ResultOK;
    if (m_colorScheme) {
        // Null when the set is not a UserColorSettings; its colours are then left alone.
        if (UserColorSettings* set = app->userColorSet(m_colorSet)) {
            for (int i = 0; i < ui::ColorCount; ++i)
                set->setColor(i, m_buttons[size_t(i)]->color());
            set->storeColors(m_colorSet);
        }
    }
    if (m_colorSet == 0) {
        // An unlisted theme leaves the combo without a row: the theme stays.
        const auto themes = ui::ThemeList();
        // The combo was filled from the same list in the same order, so its row serves directly as
        // an index into themes.
        const int row = m_theme->value();
        if (row >= 0 && size_t(row) < themes.size())
            app->setTheme(themes[size_t(row)]);
        // The result tells whether the interface unit changed. Only then do the windows get
        // uixChanged(), after the settings are stored and before the colour notification below.
        const bool unitChanged = app->setFont(m_fontCtrl->font());
        app->storeAppearance();
        if (unitChanged)
            for (ui::Window* w : app->windows())
                w->uixChanged();
    }
    // Runs for every colour set, as each window may show colours of the set just written.
    for (ui::Window* w : app->windows())
        w->colorsChanged();
    return result == ui::ResultOK;
}
