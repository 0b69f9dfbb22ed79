/*
 * Sends mouse cursor changes to one process-wide backend that can be swapped at run time. A scoped
 * object shows the busy cursor and puts the arrow back when it is closed or destroyed.
 */
#include "ui/WaitCursor.h"

#include "ui/MouseCursor.h"

#include <utility>

namespace {
WaitCursor::Backend& backend()
{
    static WaitCursor::Backend current;
    return current;
}
} // namespace

WaitCursor::WaitCursor(bool show)
{
    if (!show)
        return;
    m_active = true;
    if (backend().show)
        backend().show();
    else
        setCursor(ui::BusyCursor);
}

WaitCursor::~WaitCursor()
{
    close();
}

void WaitCursor::close()
{
    if (!m_active)
        return;
    // Cleared before the backend runs, so the destructor's close() after an explicit one does
    // nothing.
    m_active = false;
    if (backend().restore)
        backend().restore();
    else
        setCursor(ui::ArrowCursor);
}

WaitCursor::Backend WaitCursor::setBackend(Backend next)
{
    return std::exchange(backend(), std::move(next));
}

void WaitCursor::setCursor(int cursor)
{
    if (backend().setCursor)
        backend().setCursor(cursor);
}

void SetSizeCursor(ui::Direction direction)
{
    WaitCursor::setCursor(direction == ui::Horizontal ? ui::ResizeLeftRightCursor : ui::ResizeUpDownCursor);
}
