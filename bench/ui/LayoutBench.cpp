// Cost of laying out: a window-sized tree of rows and widgets repositioned,
// and one long run of items placed.
#include "ui/DrawableCtrl.h"
#include "ui/Layout.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Each pass lays out 50 rows of 10 widgets, the 500 items reported per iteration; building the
// tree stays outside the timed loop.
void BM_RepositionRowsOfWidgets(benchmark::State& state)
{
    ui::Window window;
    auto* root = new ui::VLayout(window, 2);
    window.setWindowLayout(root);
    root->setMargins(4, 4, 4, 4);
    for (int r = 0; r < 50; ++r) {
        auto* row = root->addRow(new ui::HLayout(window, 2));
        for (int c = 0; c < 10; ++c) {
            auto* w = new ui::DrawableCtrl<ui::Widget>(window);
            // Columns 0, 3, 6 and 9 get a fixed 40; the rest expand by 1 or 2 (column 4 gives 1,
            // column 5 gives 2), so an expanding widget never gets 0.
            if (c % 3 == 0)
                row->addItemFixed(w, 40);
            else
                row->addExpanded(w, c % 3);
        }
    }
    root->setRect({0, 0, 1200, 1500});
    for (auto _ : state) {
        root->reposition();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_RepositionRowsOfWidgets);

// A leaf that only keeps its rect.
class PlainItem : public ui::LayoutItem
{
public:
    explicit PlainItem(ui::Grow g) { setGrow(std::move(g)); }
};

void BM_PlaceThousandItems(benchmark::State& state)
{
    // Owns the items; the list below holds only raw pointers to them, so both must live until the
    // loop ends.
    std::vector<std::unique_ptr<PlainItem>> owned;
    qv::vector<ui::LayoutItem*> items;
    for (int i = 0; i < 1000; ++i) {
        // Odd items stretch by 1 to 5 (i = 1 gives 2, i = 5 gives 1) between even ones made with
        // DynValue(3).
        owned.push_back(std::make_unique<PlainItem>(i % 2 ? ui::Grow(ui::Stretch(1 + i % 5))
                                                          : ui::Grow(ui::DynValue(3))));
        items.push_back(owned.back().get());
    }
    for (auto _ : state) {
        // Made anew in each pass, so that placing starts from the same full rectangle.
        ui::RectIterator<ui::Horizontal> it({0, 0, 20000, 30});
        ui::place_items(it, items, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlaceThousandItems);

} // namespace
