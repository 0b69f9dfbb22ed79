#include "app/EffectDialogs.h"

#include "core/CoreApp.h"
#include "ui/Layout.h"

namespace {

// The remembered amount, the default without an application core.
int remembered(const char* section, int fallback)
{
    CoreApp* app = CoreApp::instance();
    return app ? app->readProfileInt(section, "Ratio", fallback) : fallback;
}

void buildButtons(ui::Dialog& dialog)
{
    auto* layout = new ui::VLayout(dialog, 12);
    layout->setMargins(12, 12, 12, 12);
    dialog.addButtons(layout, ui::ResultOK | ui::ResultCancel);
    dialog.setWindowLayout(layout);
    dialog.setClientSizeFixed();
}

} // namespace

NormalizeDlg::NormalizeDlg(WindowId parent) : ui::Dialog("Normalize", parent)
{
    ratio = remembered("Normalize", 98);
    buildButtons(*this);
}

NormalizeDlg::~NormalizeDlg() = default;

CrossfadeDlg::CrossfadeDlg(WindowId parent) : ui::Dialog("Crossfade", parent)
{
    ratio = remembered("XFade", 25);
    buildButtons(*this);
}

CrossfadeDlg::~CrossfadeDlg() = default;
