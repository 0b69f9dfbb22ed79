#pragma once
// A dialog window: it runs modally (its own loop returns the result), as a
// sheet attached to its parent (a completion handler gets the result) or
// modeless, and ends with a result. Return and Enter end a modal dialog or
// sheet with 1, Escape and the close box any dialog with 2.
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <functional>
#include <string>
#include <string_view>

namespace ui {

class Button;

// Results, and sets of buttons as their bitwise or.
enum ModalResult : int { ResultOK = 1, ResultCancel = 2, ResultYes = 4, ResultNo = 8, ResultApply = 16 };

class DialogPrivate : public WindowPrivate
{
public:
    // Without a parent the active window is taken, unless it is marked as
    // never a parent or none is active; then the window that was active last
    // among those that may be parents; then the first main window; else
    // none.
    DialogPrivate(Window* owner, WindowId parent, AcrylicStyle style);

    // The automatic parent of a new dialog.
    static WindowId autoParent();

    bool sheet = false;
    bool modal = false;
    bool running = false;
    int result = 0;
    Button* okButton = nullptr;
    Button* cancelButton = nullptr;
    Button* applyButton = nullptr;
};

class Dialog : public Window
{
public:
    // Not shown; the native minimise button is off.
    explicit Dialog(std::string_view title = {}, WindowId parent = nullptr, AcrylicStyle style = AcrylicNone);
    ~Dialog() override;

    // A push button with the text in this dialog.
    virtual Button* createButton(const std::string& text);
    // Asked before the dialog ends with the result; false keeps it open.
    virtual bool done(int) { return true; }
    // Return, Enter and Escape after the window's own key handling.
    void onKeyDown(const KeyEvent& e) override;

    // Runs the dialog modally and returns its result. A dialog that deletes
    // itself cannot run this way (it would be deleted inside its own loop).
    int doModal();
    // Shows the dialog modal for its parent, centred over it, and returns
    // at once; the completion gets the result.
    void beginModal(std::function<void(int)> completion);
    void showModeless();
    // Ends the dialog with the result when done(result) allows it.
    void endDialog(int result);
    // Ends the dialog unconditionally.
    void endModal(int result);

    // Adds OK, Cancel and Apply (the bits of `buttons`): a row right-aligned
    // under a vertical layout, or a column beside a horizontal one. Returns
    // the new row or column.
    BoxLayout* addButtons(BoxLayout* layout, int buttons);
    // The button made for 1, 2 or 16, or null.
    Button* getButton(int which) const;

    bool isModal() const;
    bool isSheet() const;
    int result() const;

private:
    DialogPrivate* dialog() const { return static_cast<DialogPrivate*>(d_func()); }

    std::function<void(int)> m_completion;
};

} // namespace ui
