// Cost of the list models on large lists: a header sort of 100,000 text rows
// of a list control (natural order of folded texts), and the duplicate
// finder keying and grouping 100,000 rows by two key columns.
#include "core/Formatter.h"
#include "ui/DuplicateRowDlg.h"
#include "ui/NListCtrl.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;

const char* const kWords[] = {"Piano", "bass", "Strings", "pad", "Lead", "organ", "Brass", "choir", "Bell", "kit"};

std::string nameOf(std::mt19937& rng)
{
    return qv::sprintf("%s %d %s", kWords[rng() % 10], static_cast<int>(rng() % 1000), kWords[rng() % 10]);
}

void BM_SortHundredThousandTextRows(benchmark::State& state)
{
    ui::Window window;
    NListCtrl list(window);
    list.addColumn("Name", 200, false);
    std::mt19937 rng(7);
    for (int i = 0; i < kRows; ++i)
        list.appendItem(nameOf(rng));
    auto& rows = list.table().rows;
    const bool cached = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(rows.begin(), rows.end(), rng);
        if (!cached)
            for (auto& row : rows)
                row[0].folded.reset();
        state.ResumeTiming();
        list.sortByColumn(0, qv::SortDir::Ascending);
        benchmark::DoNotOptimize(rows.front()[0].text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
// 0: the folded texts are made during the sort (the first sort of a list);
// 1: they are cached from an earlier sort.
BENCHMARK(BM_SortHundredThousandTextRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A plain model of texts, as the duplicate finder reads it.
class TextList : public NListView
{
public:
    explicit TextList(ui::Window& w) : NListView(w) {}
    int rows() const override { return static_cast<int>(cells.size()); }
    int columns() const override { return 3; }
    std::string headerText(int) const override { return "Column"; }
    std::string itemText(int row, int c) const override
    {
        return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    }
    std::vector<std::vector<std::string>> cells;
};

void BM_GroupHundredThousandRowsByTwoColumns(benchmark::State& state)
{
    ui::Window window;
    TextList list(window);
    std::mt19937 rng(11);
    list.cells.reserve(kRows);
    // About one row in four repeats an earlier one's keys in another case.
    for (int i = 0; i < kRows; ++i) {
        if (i > 0 && rng() % 4 == 0) {
            std::vector<std::string> copy = list.cells[rng() % list.cells.size()];
            std::transform(copy[0].begin(), copy[0].end(), copy[0].begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
            copy[2] = std::to_string(i);
            list.cells.push_back(std::move(copy));
        } else {
            list.cells.push_back({nameOf(rng), kWords[rng() % 10], std::to_string(i)});
        }
    }
    const qv::vector<int> keys{0, 1};
    std::size_t grouped = 0;
    for (auto _ : state) {
        const Duplicates<RowItem> groups = FindDuplicates(&list, keys);
        DuplicateItems<RowItem> items;
        groups.calculate(items);
        grouped = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["listed"] = static_cast<double>(grouped);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GroupHundredThousandRowsByTwoColumns)->Unit(benchmark::kMillisecond);

} // namespace
