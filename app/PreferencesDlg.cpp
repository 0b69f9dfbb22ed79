#include "app/PreferencesDlg.h"

#include "app/AppDelegate.h"
#include "ui/Button.h"
#include "ui/ColorButton.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/ValueCombo.h"

namespace {

// A row: the caption at its own width, then the control fixed to the width.
ui::HLayout* captionRow(const std::string& caption, ui::Widget* control, int width, ui::Window& window)
{
    auto* row = new ui::HLayout(window, 8);
    row->addColumn(new ui::Label(caption, window));
    row->addItemFixed(control, width);
    return row;
}

} // namespace

const char* const PreferencesDlg::kStartItems[5] = {
    "Open last loaded file",     "Create new Zodover User File", "Create new Zodover Backup File",
    "Create new MODX User File", "Create new MODX Backup File",
};

PreferencesDlg::PreferencesDlg(IMidiDeviceClient* /*client*/) : ui::Dialog("Preferences", nullptr, ui::AcrylicNone)
{
    m_start = new ui::ValueCombo(*this, false);
    m_reset = new ui::CheckBox("Reset Controllers on Waveform change", *this);
    m_colorize = new ui::CheckBox("Enable Dependency Coloring", *this);
    m_color = new ColorButton("Child Color", *this);

    qv::vector<std::string> items;
    for (const char* item : kStartItems)
        items.push_back(item);
    m_start->setItems(std::move(items));

    // Without the program's delegate (a bare toolkit) the controls show the
    // defaults and OK has nothing to change.
    int onStart = 2;
    bool ctrlReset = true;
    bool colorize = true;
    Color childColor;
    childColor.setRgb(0, 0, 204).setAlpha(255);
    if (const AppDelegate* delegate = TheAppDelegate()) {
        onStart = delegate->m_on_start;
        ctrlReset = delegate->m_ctrl_reset;
        colorize = delegate->m_dependency_options.colorize != 0;
        childColor = delegate->m_dependency_options.color1;
    }
    // A stored choice outside the list stays as it is: the combo keeps the
    // index, and OK without a choice hands it back unchanged.
    m_start->setValue(onStart, "");
    m_reset->setChecked(ctrlReset);
    m_colorize->setChecked(colorize);
    m_color->setColor(childColor);

    auto* layout = new ui::VLayout(*this, 8);
    layout->setMargins(12, 12, 12, 12);

    auto* general = new ui::GroupWidget("General", {}, 32, *this);
    general->contents()->addRow(captionRow("When the Application starts:", m_start, 260, *this));
    general->contents()->addRow(m_reset);
    layout->addRow(general);

    auto* dependency = new ui::GroupWidget("Dependency Options", {}, 26, *this);
    dependency->contents()->addRow(m_colorize);
    dependency->contents()->addRow(captionRow("Item is a Child (is used by other Items)", m_color, 58, *this));
    layout->addRow(dependency);

    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();
}

PreferencesDlg::~PreferencesDlg() = default;

bool PreferencesDlg::done(int result)
{
    if (result != ui::ResultOK)
        return true;
    if (AppDelegate* delegate = TheAppDelegate()) {
        delegate->m_on_start = m_start->value();
        delegate->m_ctrl_reset = m_reset->isChecked();
        delegate->m_dependency_options.colorize = m_colorize->isChecked() ? 1 : 0;
        delegate->m_dependency_options.color1 = m_color->color();
    }
    return true;
}
