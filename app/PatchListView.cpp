#include "app/PatchListView.h"

PatchListView::PatchListView(ui::Window& window, XView* view) : NListView(window), m_view(view) {}

void PatchListView::setBank(XS_Bank<XS_Perf>* bank)
{
    m_bank = bank;
    updateContents(true, false);
    setCurSel(0, {});
    flushSelectionChanged();
}

int PatchListView::rows() const
{
    return m_bank ? static_cast<int>(m_bank->items.size()) : 0;
}

std::string PatchListView::headerText(int column) const { return column == 0 ? "No" : "Name"; }

std::string PatchListView::itemText(int row, int column) const
{
    if (column == 0)
        return std::to_string(row + 1);
    const XS_Perf* item = itemAt(row);
    return item && item->hasData() ? item->name() : std::string();
}
