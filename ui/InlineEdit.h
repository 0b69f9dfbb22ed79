#pragma once
// The one-line editor that opens over a cell, a tab title or a string
// control: it takes the focus at once and ends on Return or Enter (commit),
// Escape (cancel) or when the focus goes elsewhere (commit), reports the
// result through editFinished, gives the focus back to the widget that had
// it and deletes itself.
#include "ui/NEdit.h"

#include <optional>
#include <string>

class InlineEdit : public ui::NEdit
{
public:
    // Opens over rect (window content coordinates); selectAll false puts
    // the caret after the text; maxLength -1: no limit.
    InlineEdit(ui::Window& window, ui::Rect rect, std::string_view text, bool selectAll, int maxLength);
    ~InlineEdit() override;

    // Sets the commit flag and ends the editor.
    void dismiss(bool commit);
    void onKeyDown(const KeyEvent& e) override;
    // Ends the editor (once): hides it, emits editFinished, gives the focus
    // back; the deletion follows from the GUI task queue, outside the key
    // and focus handlers that end it.
    void onDestroy() override;
    // The application's default colour theme, whatever the window's.
    int colorSettingsId() const override { return -1; }
    bool hasEnded() const { return m_ended; }

    // The committed text, or no value when cancelled.
    qv::signal<std::optional<std::string>> editFinished;

private:
    bool m_commit = true;
    bool m_ended = false;
};
