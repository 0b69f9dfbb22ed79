#pragma once
// A fake native table for the list views (it records widths, sort
// indicators, selection, reloads and rows scrolled into view) and a scope
// that installs it with a silent native-widget backend and headless
// windows, putting the previous ones back when it goes.
#include "tests/support/HeadlessWindow.h"
#include "ui/NListView.h"
#include "ui/NWidget.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

class FakeTable : public NListViewPrivate
{
public:
    using NListViewPrivate::NListViewPrivate;

    void rebuild(int rowHeight, const std::vector<std::string>& titles, const std::vector<int>& widths) override
    {
        NListViewPrivate::rebuild(rowHeight, titles, widths);
        ++rebuilds;
    }
    void reloadCells() override { ++reloads; }
    void setSortIndicator(int column, std::optional<qv::SortDir> dir) override { indicators[column] = dir; }
    int cellSpacing() const override { return spacing; }
    ui::Size viewSize() const override { return size; }
    float scrollTop() const override { return top; }
    void ensureVisible(int row) override { shown.push_back(row); }
    std::vector<int>& widths() { return m_widths; }

    int rebuilds = 0;
    int reloads = 0;
    int spacing = 3;
    ui::Size size{315, 400};
    float top = 0;
    std::vector<int> shown;
    std::map<int, std::optional<qv::SortDir>> indicators;
};

// Installs the fake table and a silent native-widget backend for one test.
struct FakeNatives
{
    FakeNatives()
        : oldMaker(NListViewPrivate::setMaker([](ui::NWidget* o) { return new FakeTable(o); })),
          oldBackend(ui::SetNWidgetBackend({})), oldScroller(NListViewScrollerWidth())
    {
        NListViewScrollerWidth() = [] { return 15; };
    }
    ~FakeNatives()
    {
        NListViewScrollerWidth() = std::move(oldScroller);
        NListViewPrivate::setMaker(std::move(oldMaker));
        ui::SetNWidgetBackend(std::move(oldBackend));
    }
    NListViewPrivate::Maker oldMaker;
    ui::NWidgetBackend oldBackend;
    std::function<int()> oldScroller;
    testsupport::HeadlessWindows windows;
};

} // namespace uitest
