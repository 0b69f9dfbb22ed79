#include "ui/CoreServices.h"

#include "core/Document.h"
#include "core/UndoList.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <optional>

namespace {

void documentError(std::string_view message, std::string_view title)
{
    error(message, title, nullptr);
}

// Undo and redo run on the GUI thread and do not nest.
void undoBusyCursor(bool show)
{
    static std::optional<WaitCursor> cursor;
    if (show)
        cursor.emplace(true);
    else
        cursor.reset();
}

} // namespace

void InstallCoreServices()
{
    Document::errorBox = &documentError;
    UndoList::busyCursor = &undoBusyCursor;
}
