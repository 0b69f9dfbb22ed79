#include "app/ArpListView.h"

ArpListView::ArpListView(ui::Window& window, XView* view) : NListView(window), m_view(view) {}

void ArpListView::setBank(XS_Bank<XS_Arp>* bank)
{
    m_bank = bank;
    updateContents(true, false);
    const int row = curSel();
    setCurSel(row >= 0 && row < rows() ? row : 0, {});
    flushSelectionChanged();
}

int ArpListView::rows() const
{
    return m_bank ? static_cast<int>(m_bank->items.size()) : 0;
}

std::string ArpListView::headerText(int column) const { return column == 0 ? "No" : "Name"; }

std::string ArpListView::itemText(int row, int column) const
{
    if (column == 0)
        return std::to_string(row + 1);
    const XS_Arp* item = itemAt(row);
    return item && item->hasData() ? item->name() : std::string();
}
