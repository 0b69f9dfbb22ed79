#pragma once
// The small dialog that asks by how many semitones to transpose keybanks
// (-127 .. 127).
#include "ui/Dialog.h"

namespace ui {
class ValueEdit;
}

class TransposeDlg : public ui::Dialog
{
public:
    explicit TransposeDlg(int initialSemitones);
    ~TransposeDlg() override;

    // The amount shown, in semitones.
    int semitones() const;
    ui::ValueEdit* valueEdit() const { return m_edit; }

private:
    ui::ValueEdit* m_edit = nullptr;
};
