#include "app/WaveListView.h"

WaveListView::WaveListView(ui::Window& window, XView* view) : NListView(window), m_view(view) {}

void WaveListView::setBank(XS_Bank<XS_Wave>* bank)
{
    m_bank = bank;
    updateContents(true, false);
    setCurSel(0, {});
    flushSelectionChanged();
}

int WaveListView::rows() const
{
    return m_bank ? static_cast<int>(m_bank->items.size()) : 1024;
}

std::string WaveListView::headerText(int column) const { return column == 0 ? "No" : "Name"; }

std::string WaveListView::itemText(int row, int column) const
{
    if (column == 0)
        return std::to_string(row + 1);
    const XS_Wave* item = itemAt(row);
    return item && item->hasData() ? item->name() : std::string();
}
