/*
 * Selects the row under the pointer and turns item clicks into `rowClicked`, taking the position
 * from the pointer backend instead of the mouse event.
 */
#include "ui/StringListView.h"

#include "ui/PointerBackend.h"

#include <utility>

CompleterListView::PointerInView CompleterListView::setPointerInView(PointerInView f)
{
    ui::PointerBackend b = ui::GetPointerBackend();
    // Only this member of the copy is swapped, so the others are installed again unchanged.
    PointerInView old = std::exchange(b.pointerInView, std::move(f));
    ui::SetPointerBackend(std::move(b));
    return old;
}

void CompleterListView::onMouseMove(const MouseEvent&)
{
    const auto& pointerInView = ui::GetPointerBackend().pointerInView;
    if (!pointerInView)
        return;
    const std::optional<ui::Point> p = pointerInView(viewportHandle());
    if (!p)
        return;
    const int row = itemAt(*p).first;
    if (row >= 0 && row < rows())
        setCurSel(row, {});
}

void CompleterListView::onItemClicked(int row, int) { rowClicked(row); }
