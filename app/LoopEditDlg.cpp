#include "app/LoopEditDlg.h"

#include "ui/Layout.h"

LoopEditDlg::LoopEditDlg(WindowId parent, XS_Keybank* keybank) : ui::Dialog({}, parent), targetKeybank(keybank)
{
    setWindowTitle("Sample Editor");
    auto* layout = new ui::VLayout(*this, 4);
    layout->setMargins(12, 12, 12, 12);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    const float s = scaleUIX();
    persistWindowSize("LoopEditDlg", ui::Size{760 * s, 530 * s});
}

LoopEditDlg::~LoopEditDlg() = default;
