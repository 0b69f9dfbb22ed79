#include "ui/WindowMenu.h"

#include "core/Paths.h"
#include "ui/DocumentWindow.h"

#include <algorithm>
#include <variant>

namespace {

// Asks each window of the list (a copy: closed windows leave the live list)
// to close, through its save question.
void closeWindows(const std::vector<DocumentWindow*> windows, bool keepActive)
{
    for (DocumentWindow* w : windows) {
        // A window closed meanwhile (by an earlier close) is skipped.
        if (std::find(DocumentWindow::m_windows.begin(), DocumentWindow::m_windows.end(), w) ==
            DocumentWindow::m_windows.end())
            continue;
        if (keepActive && w->isWindowActivated())
            continue;
        w->closeWindow();
    }
}

} // namespace

WindowMenu::~WindowMenu() { disconnectAll(); }

void WindowMenu::populate()
{
    disconnectAll();
    clear();
    const std::vector<DocumentWindow*> windows = DocumentWindow::m_windows;
    int number = 0;
    for (DocumentWindow* w : windows) {
        auto* entry = new ui::Command(titleWithNumber(GetFileName(w->filePath), ++number));
        entry->data = static_cast<void*>(w);
        entry->setCheckable(true);
        entry->setChecked(w->isWindowActivated());
        addCommand(entry);
        connect(entry->triggered, [entry] {
            auto* target = static_cast<DocumentWindow*>(std::get<void*>(entry->data));
            target->activateWindow();
        });
    }
    addSeparator();
    connect(addCommand("Close All Windows")->triggered, [] { closeWindows(DocumentWindow::m_windows, false); });
    connect(addCommand("Close All Other Windows")->triggered, [] { closeWindows(DocumentWindow::m_windows, true); });
    ui::Menu::populate();
}
