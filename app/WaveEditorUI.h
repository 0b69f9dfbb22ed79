#pragma once
// The wave editor of the sample editor: an editable WaveEditor with the
// editing commands the dialog shows in its tool bar (zoom, fit, normalize,
// fades, crossfade, alternating loop, reverse, trim), the operations behind
// them and a context menu that places the markers and moves the view.
//
// Every edit runs its parameter dialog (if any) modally over the editor's
// window, stops the preview voice, edits the wave in place, repaints and
// emits waveChanged; Cancel changes nothing and emits nothing.
#include "app/WaveEditor.h"

#include <functional>
#include <memory>

namespace ui {
class Command;
class Dialog;
} // namespace ui

class WaveEditorUI : public WaveEditor
{
public:
    WaveEditorUI(ui::Window& window, bool editable);
    ~WaveEditorUI() override;

    std::unique_ptr<ui::Command> zoomInCommand;
    std::unique_ptr<ui::Command> zoomOutCommand;
    std::unique_ptr<ui::Command> normalizeCommand;
    std::unique_ptr<ui::Command> fadeInCommand;
    std::unique_ptr<ui::Command> fadeOutCommand;
    std::unique_ptr<ui::Command> fitCommand;
    std::unique_ptr<ui::Command> crossfadeCommand;
    std::unique_ptr<ui::Command> pingpongCommand;
    std::unique_ptr<ui::Command> reverseCommand;
    std::unique_ptr<ui::Command> trimCommand;

    void normalize();
    void fadeIn();
    void fadeOut();
    void crossfade();
    // Alternating loop: the loop..end range reversed after the end point,
    // the end point moved to 2 x end - loop.
    void pingpong();

    // The marker and view menu, inside the wave area only.
    void onContextMenu(const MouseEvent& e) override;

    // ---- Test seams -----------------------------------------------------------------
    // Runs a parameter dialog; empty: doModal.
    static std::function<int(ui::Dialog&)> runDialog;
    // Called before the alternating loop allocates; may throw std::bad_alloc.
    static std::function<void()> beforeAllocation;

private:
    int runModal(ui::Dialog& dialog);
    // The common frame of an audio edit: stop, drop outlines, edit, repaint,
    // waveChanged.
    void applyEdit(const std::function<void()>& edit);
    void fade(bool in);
};
