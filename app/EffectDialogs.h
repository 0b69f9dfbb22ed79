#pragma once
// The small dialogs that ask for the parameter of a sample edit. Each is
// created on the stack, run with doModal and read after OK (1).
//
// Least form for the keybank list's operations: the dialogs show their
// title and the OK and Cancel buttons and answer the remembered or default
// amount; the sample editor's work completes them (sliders, labels, the
// "Default" link, the settings written on OK).
#include "ui/WindowId.h"
#include "ui/Dialog.h"

class NormalizeDlg : public ui::Dialog
{
public:
    explicit NormalizeDlg(WindowId parent);
    ~NormalizeDlg() override;

    // The normalize amount in percent of full scale.
    int ratio = 98;
};

class CrossfadeDlg : public ui::Dialog
{
public:
    explicit CrossfadeDlg(WindowId parent);
    ~CrossfadeDlg() override;

    // The crossfade's starting point in percent of the loop.
    int ratio = 25;
};
