#include "ui/StringListView.h"

namespace {
CompleterListView::PointerInView& pointerInView()
{
    static CompleterListView::PointerInView f;
    return f;
}
} // namespace

CompleterListView::PointerInView CompleterListView::setPointerInView(PointerInView f)
{
    PointerInView old = std::move(pointerInView());
    pointerInView() = std::move(f);
    return old;
}

void CompleterListView::onMouseMove(const MouseEvent&)
{
    if (!pointerInView())
        return;
    const std::optional<ui::Point> p = pointerInView()(viewportHandle());
    if (!p)
        return;
    const int row = itemAt(*p).first;
    if (row >= 0 && row < rows())
        setCurSel(row, {});
}

void CompleterListView::onItemClicked(int row, int) { rowClicked(row); }
