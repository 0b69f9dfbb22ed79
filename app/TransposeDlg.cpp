/*
 * Builds a fixed-size dialog with one number field above OK and Cancel. The amount is kept nowhere
 * else: semitones() reads the field itself, so it tells nothing about which button the user chose.
 */
#include "app/TransposeDlg.h"

#include "ui/GroupWidget.h"
#include "ui/Layout.h"
#include "ui/ValueEdit.h"

TransposeDlg::TransposeDlg(int initialSemitones) : ui::Dialog("Transpose", nullptr)
{
    auto* layout = new ui::VLayout(*this, 5);
    layout->setMargins(10, 10, 10, 10);
    auto* group = new ui::GroupWidget("Transpose", {}, 0, *this);
    m_edit = new ui::ValueEdit(*this);
    m_edit->setRange(-127, 127, {});
    m_edit->setValue(initialSemitones);
    group->contents()->addRow("Semitones", 70, 8, m_edit, 160, *this);
    layout->addRow(group);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();
}

TransposeDlg::~TransposeDlg() = default;

int TransposeDlg::semitones() const { return m_edit->value(); }
