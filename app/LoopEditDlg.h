#pragma once
// The modal "Sample Editor" of one keybank: start, loop and end points,
// edits of the audio, audition, its own undo; OK copies the edited keybank
// back into the document's keybank.
//
// Least form for the keybank list: the dialog with its title and the OK and
// Cancel buttons that edits nothing; the sample editor's work completes it
// in place (working copy, wave editor, tool bar, point fields, undo list).
#include "ui/Dialog.h"
#include "ui/WindowId.h"

class XS_Keybank;

class LoopEditDlg : public ui::Dialog
{
public:
    // The caller runs it with doModal: 1 OK, 2 Cancel.
    LoopEditDlg(WindowId parent, XS_Keybank* keybank);
    ~LoopEditDlg() override;

    // The document's keybank, written only when the dialog ends with OK.
    XS_Keybank* targetKeybank = nullptr;
};
