#pragma once
// The modal "Sample Editor" of one keybank: start, loop and end points,
// edits of the audio, audition, its own undo; OK copies the edited keybank
// back into the document's keybank.
//
// All edits act on a working copy held in the dialog's own items document,
// whose undo list snapshots it whole: once at construction, after every
// audio edit or point set from the menu (waveChanged) and after every marker
// drag (pointDragged). Points typed into the fields ride on the next
// snapshot. The editor's preview voice is in the application's mixer from
// construction until the dialog ends.
#include "core/UndoList.h"
#include "instrument/XS_Clipboard.h"
#include "ui/Dialog.h"
#include "ui/WindowId.h"

#include <memory>

class RichLabel;
class ToolBar;
class WaveEditorUI;
class XS_Keybank;

namespace ui {
class Command;
class ValueEdit;
} // namespace ui

class LoopEditDlg : public ui::Dialog, public IDocumentOwner
{
public:
    // The caller runs it with doModal: 1 OK, 2 Cancel.
    LoopEditDlg(WindowId parent, XS_Keybank* keybank);
    ~LoopEditDlg() override;

    // The working copy, or null.
    XS_Keybank* keybank() const;
    Document* document() override { return &workDocument; }

    // Plays looped, from the loop point with Shift held, else from the start;
    // stops while playing.
    void togglePlay();
    void undo();
    void redo();
    // Field ranges and values and the editor's wave from the working copy.
    void displayKeybank();

    void onWavePointsChanged(int start, int loop, int end);
    void onWaveChanged();
    void onWavePointDrag();
    void onStartChanged(int v);
    void onLoopChanged(int v);
    void onEndChanged(int v);

    // Always drawn with the user colour set 0.
    int colorSettingsId() const override { return 0; }
    void onIdle() override;
    void onKeyDown(const KeyEvent& e) override;
    // Takes the voice out of the mixer; on OK copies the working copy into
    // the target. False (open, voice back) when memory runs out copying.
    bool done(int result) override;

    std::unique_ptr<ui::Command> undoCommand;
    std::unique_ptr<ui::Command> redoCommand;
    std::unique_ptr<ui::Command> playCommand;
    ToolBar* toolBar = nullptr;
    WaveEditorUI* editor = nullptr;
    RichLabel* startLabel = nullptr;
    ui::ValueEdit* startEdit = nullptr;
    RichLabel* loopLabel = nullptr;
    ui::ValueEdit* loopEdit = nullptr;
    RichLabel* endLabel = nullptr;
    ui::ValueEdit* endEdit = nullptr;
    XS_ItemsDoc<XS_Keybank> workDocument;
    UndoList undoList{this};

    // The document's keybank, written only when the dialog ends with OK.
    XS_Keybank* targetKeybank = nullptr;

    // The frame count the fields allow: 0 for a keybank without a sample
    // width (no channel or fewer than 8 bits).
    static int framesOf(const XS_Keybank& keybank);

private:
    // Start, loop or end field: it takes the typing, not the command letters.
    bool pointFieldHasFocus() const;
    void setRanges(int frames);
    void showPoints(int start, int loop, int end);
    void addVoice();
    void removeVoice();
};
