#include "ui/WaitCursor.h"

#include <utility>

namespace {
WaitCursor::Backend& backend()
{
    static WaitCursor::Backend current;
    return current;
}
} // namespace

WaitCursor::WaitCursor(bool show) : m_shown(show)
{
    if (m_shown && backend().show)
        backend().show();
}

WaitCursor::~WaitCursor()
{
    close();
}

void WaitCursor::close()
{
    if (!m_shown)
        return;
    m_shown = false;
    if (backend().restore)
        backend().restore();
}

WaitCursor::Backend WaitCursor::setBackend(Backend next)
{
    return std::exchange(backend(), std::move(next));
}
