/*
 * Runs a short-lived editor that reports its result once. dismiss, called directly or from a key
 * press, records whether to commit and calls onDestroy, which hides the editor, emits the result,
 * queues the deletion and gives the focus back. The object must be created with new, because it
 * deletes itself.
 */
#include "ui/InlineEdit.h"

#include "core/CoreApp.h"
#include "ui/Layout.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

InlineEdit::InlineEdit(ui::Window& window, ui::Rect rect, std::string_view text, bool selectAll, int maxLength)
    : ui::NEdit({}, window)
{
    // Has to come before setFocused below, so that the widget remembered is the one that had the
    // focus before this editor.
    window.d_func()->storeFocus();
    setFlags(flags() | KeepsReturn | KeepsEscape | InPlaceEditor | NoSelectAll);
    setInPlace(true);
    setRect(rect);
    if (maxLength != -1)
        setMaxLength(maxLength);
    setText(text);
    setFocused();
    if (selectAll)
        this->selectAll();
    else
        moveToEnd();
    onColorsChanged();
}

InlineEdit::~InlineEdit() = default;

void InlineEdit::dismiss(bool commit)
{
    m_commit = commit;
    onDestroy();
}

void InlineEdit::onKeyDown(const KeyEvent& e)
{
    if (e.key == Key::Return || e.key == Key::Enter)
        dismiss(true);
    else if (e.key == Key::Escape)
        dismiss(false);
}

void InlineEdit::onDestroy()
{
    if (m_ended || !isVisible())
        return;
    // Set before the hiding and the signal, so that a nested call, for instance from a change of
    // focus, returns at the check above.
    m_ended = true;
    ui::Window* window = parent();
    if (layoutItem())
        layoutItem()->setVisible(false);
    else
        showNWidget(false);
    std::optional<std::string> result;
    if (m_commit)
        result = text();
    editFinished(result);
    // The key routing and GTK's focus change still hold this editor.
    std::weak_ptr<int> windowAlive = window ? window->d_func()->alive : std::weak_ptr<int>();
    CoreApp::post([this, windowAlive] {
        // The window may be destroyed before this task runs. The pointer to it is then cleared, so
        // that the destructor does not reach a dead window.
        if (windowAlive.expired())
            d_func()->window = nullptr;
        delete this;
    });
    if (window) {
        window->d_func()->restoreFocus();
        window->d_func()->updateCursor();
    }
}
