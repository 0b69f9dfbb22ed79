#include "editor/ControlServices.h"

#include "ui/WaitCursor.h"

#include <utility>

namespace {
ControlServices g_services;
std::string g_localClipboard;
} // namespace

ControlServices SetControlServices(ControlServices services)
{
    return std::exchange(g_services, std::move(services));
}

void ControlCopyText(const std::string& text)
{
    if (g_services.copyText)
        g_services.copyText(text);
    else
        g_localClipboard = text;
}

std::string ControlPasteText()
{
    return g_services.pasteText ? g_services.pasteText() : g_localClipboard;
}

bool ControlMouseVisible()
{
    return g_services.mouseVisible ? g_services.mouseVisible() : true;
}

void ControlSetCursor(int cursor)
{
    if (g_services.setCursor)
        g_services.setCursor(cursor);
    else
        WaitCursor::setCursor(cursor);
}

void ControlStartDrag(ui::Widget* source, ui::Size size, const std::vector<ControlServices::PaintFn>& items,
                      Color background)
{
    if (g_services.startDrag)
        g_services.startDrag(source, size, items, background);
}
