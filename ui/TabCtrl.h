#pragma once
// A drawn row of tabs. Each tab has a text and an id; at most one is
// selected. The shapes come from the colour theme, which returns each tab's
// outline so that clicks are tested against the slanted shape it drew. What
// the tabs switch is up to the owner, which listens to the signals.
#include "core/Color.h"
#include "ui/Layout.h"
#include "ui/Widget.h"

#include <functional>
#include <string>
#include <vector>

class InlineEdit;

namespace ui {

class TabCtrl;

struct TabCtrl_Item
{
    int id = 0;
    std::string text;
    Rect place{0, 0, 0, 0};
    std::vector<Point> outline;
    Rect editRect{0, 0, 0, 0};
    bool selected = false;
    bool hovered = false;
    std::function<Color()> color;

    // Lays the tab out from x, its width scaled by factor; returns where the
    // next tab starts.
    float placeItem(const TabCtrl& control, float x, float factor);
    // Whether the point lies inside the outline drawn last (never before the
    // first paint).
    bool underMouse(Point p) const;
    void draw(Painter& painter, const TabCtrl& control, Color base);
};

class TabCtrl : public Widget
{
public:
    // 0: tabs stand on a base line along the bottom edge; 1: they hang from
    // one along the top edge.
    enum Direction : int { Bottom = 0, Top = 1 };

    TabCtrl(Direction direction, Window& window);
    ~TabCtrl() override;

    qv::signal<> tabSelected;
    qv::signal<int> tabClicked;
    qv::signal<int> tabDoubleClicked;
    qv::signal<> tabContextMenu;
    qv::signal<int, std::string> tabRenamed;

    void addTab(const std::string& text, int id = 0);
    void addTabs(const std::vector<std::string>& texts);
    // -1 for an index outside the tabs, else 0. Emits nothing.
    int removeTab(int index);
    void clear();

    void selectTab(int index);
    void selectTabId(int id);
    void unselectTab();
    void nextTab(bool backwards);
    int selectedTab() const { return m_selected; }
    int count() const { return int(m_tabs.size()); }
    const TabCtrl_Item& tab(int index) const { return m_tabs[size_t(index)]; }
    Direction direction() const { return m_direction; }

    void setTabText(int index, const std::string& text);
    void setTabColor(int index, std::function<Color()> color);
    void setDrawBackground(bool flag);
    void setOffset(DynValue value) { m_offset = std::move(value); }
    // Added to the default height.
    void setHeightAddition(DynValue value) { m_heightAddition = std::move(value); }
    // The colour the strip and the tabs are drawn from; empty: the theme's.
    void setBaseColor(std::function<Color()> provider) { m_baseColor = std::move(provider); }
    // Opens an in-place rename field over the selected tab; a committed new
    // text is reported through tabRenamed (the owner renames the tab).
    void editSelectedTab(int maximumLength);
    // The open rename field, or null.
    InlineEdit* renameEditor() const { return m_editor; }
    // Reports an ended rename: emits tabRenamed when the text is new.
    void finishRename(const std::string& oldText, const std::string& newText);

    int hitTest(Point p) const;
    Font tabItemFont() const;
    void updateTabSizes();

    float slantFactor = 1.0f;

    bool isOnPanel() const override { return m_drawBackground; }
    void onMouseLeave() override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onResize(Size size) override;
    void draw(Painter& painter, Rect rect) override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 9; }
    std::string accessibilityName() const override;
    std::string accessibilityValue() const override;

private:
    Color baseColor() const;
    void emitLater(std::function<void()> f);

    int m_selected = -1;
    Direction m_direction;
    std::vector<TabCtrl_Item> m_tabs;
    DynValue m_offset;
    DynValue m_heightAddition;
    std::function<Color()> m_baseColor;
    bool m_drawBackground = true;
    InlineEdit* m_editor = nullptr;
};

} // namespace ui
