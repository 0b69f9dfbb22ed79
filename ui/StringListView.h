#pragma once
// StringListView: one column over a vector of strings that the owner fills
// and reloads. CompleterListView: the list of a completion popup, where the
// row under the pointer becomes the selected row and a click reports the row.
#include "ui/NListView.h"

#include <functional>
#include <optional>

class StringListView : public NListView
{
public:
    using NListView::NListView;

    int rows() const override { return static_cast<int>(items.size()); }
    int columns() const override { return 1; }
    std::string headerText(int) const override { return "Items"; }
    std::string itemText(int row, int) const override { return items[static_cast<std::size_t>(row)]; }
    int modelColumnWidth(int) const override { return 0; }

    qv::vector<std::string> items;
};

class CompleterListView : public StringListView
{
public:
    using StringListView::StringListView;

    void onMouseMove(const MouseEvent& e) override;
    void onItemClicked(int row, int column) override;

    // Emitted for every click, with -1 below the last row.
    qv::signal<int> rowClicked;

    // Installs the pointer's position over a list's rows as the pointer
    // backend's pointerInView (ui::SetPointerBackend installs all of it);
    // returns the previous one.
    using PointerInView = std::function<std::optional<ui::Point>(void* viewport)>;
    static PointerInView setPointerInView(PointerInView f);
};
