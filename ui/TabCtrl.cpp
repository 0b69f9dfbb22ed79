/*
 * Lays out, paints and hit-tests a strip of tabs and reports the user's choices as signals.
 * updateTabSizes gives each tab its place; draw turns that into an outline and an edit rectangle,
 * which mouse handling and renaming then use, so both depend on a paint after the layout.
 * m_selected and the tabs' selected flags describe the same choice and must change together.
 * Clicks, keys, wheel and nextTab all end in selectTab, which emits tabSelected only when the
 * selection changes.
 */
#include "ui/TabCtrl.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/InlineEdit.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/ThemeList.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---- One tab -----------------------------------------------------------------

float TabCtrl_Item::placeItem(const TabCtrl& control, float x, float factor)
{
    const float s = control.scaleUIX();
    const float H = control.rect().height;
    // Measured in the selected tab's weight even for the others, so selecting a tab does not
    // change its width.
    const float textWidth = GetTextWidthF(control.scaleDPI(), control.tabItemFont().weighted(300), text);
    // The text part is capped at 150 units. At scale 1 a text 60.2 wide gives 61 + 8 = 69.
    const float t = std::min(std::ceil(textWidth) + 2 * int(4 * s), float(int(150 * s)));
    if (control.direction() == TabCtrl::Top) {
        // With H = 22, scale 1, slant 1 and t = 69, w is 8 and the width is int(5.5 + 69 + 16) =
        // 90. The next tab starts at x + 88, overlapping this one by 2.
        const int w = int(0.381966f * H);
        const float width = float(int(float(int(0.25f * H * control.slantFactor + t + 2 * w)) * factor));
        place = {x, 0, width, H};
        return x + width - int(2 * s);
    }
    const float t2 = t + int(3 * s);
    // With H = 28, scale 1, slant 1 and t = 69, the width is 21 + 72 = 93 and the next tab starts
    // at x + 90.
    const float width = float(int(float(int(0.75f * H * control.slantFactor + t2)) * factor));
    place = {x, 0, width, H};
    return x + width - int(3 * s);
}

bool TabCtrl_Item::underMouse(Point p) const { return !outline.empty() && poly_contains(outline, p); }

void TabCtrl_Item::draw(Painter& painter, const TabCtrl& control, Color base)
{
    const float s = control.scaleUIX();
    const ColorSettings& cs = control.colorSettings();
    std::optional<Color> fill;
    if (color)
        fill = color();
    // Kept for underMouse: after a layout change, hits are still tested against the old shape
    // until this runs again.
    outline = cs.drawTabItem(painter, place, false, base, control.direction() == TabCtrl::Bottom, selected, hovered,
                             fill);
    const Rect box = poly_bounds(outline);

    painter.setFont(selected ? control.tabItemFont().weighted(300) : control.tabItemFont());
    painter.setColor(cs.buttonTextColor());
    Rect tr = control.direction() == TabCtrl::Top ? place : box;
    const float inset = float(int(4 * s));
    tr.x += inset;
    tr.width -= 2 * inset;
    if (control.direction() == TabCtrl::Top) {
        // Only the top edge moves, by one line width, while the bottom edge stays. The centred
        // text therefore shifts by half of that, up for the selected tab and down for the others.
        const float one = std::max(std::round(s), 1.0f);
        const float d = selected ? -one : one;
        tr.y += d;
        tr.height -= d;
    }
    painter.drawText(tr, text, TextAlign(HCenter | VCenter), DrawTextOptions{false, EllipsisEnd});

    const float m = float(int(3 * s));
    Rect e{std::floor(box.x) + m, std::floor(box.y), std::round(box.width) - 2 * m, 0};
    e.height = float(int(22 * s) - int(2 * s));
    e.y = e.y + (box.height - e.height) / 2;
    // The rename editor is created on the parent, so the rectangle is moved by the control's own
    // origin.
    const Point origin = control.rect().origin();
    editRect = {e.x + origin.x, e.y + origin.y, e.width, e.height};
}

// ---- The control ---------------------------------------------------------------

TabCtrl::TabCtrl(Direction direction, Window& window) : Widget(window), m_direction(direction) {}

TabCtrl::~TabCtrl()
{
    // An open rename ends without reporting to this control.
    disconnectAll();
    if (m_editor)
        m_editor->dismiss(false);
}

// Only appends: the tab has an empty place until updateTabSizes runs, as it does from onResize and
// setTabText. An owner adding tabs to a strip that already has its size must call it.
void TabCtrl::addTab(const std::string& text, int id)
{
    TabCtrl_Item item;
    item.id = id;
    item.text = text;
    m_tabs.push_back(std::move(item));
}

void TabCtrl::addTabs(const std::vector<std::string>& texts)
{
    for (const std::string& t : texts)
        addTab(t, 0);
}

int TabCtrl::removeTab(int index)
{
    const int n = count();
    if (index < 0 || index >= n)
        return -1;
    if (n == 1) {
        m_selected = -1;
    } else if (index == m_selected) {
        // The right neighbour takes over a removed selection, or the left one when the last tab
        // goes. With three tabs and 1 selected, removing 1 selects the old tab 2, which the erase
        // moves to index 1, so m_selected stays as it is.
        if (index == n - 1) {
            m_selected = index - 1;
            m_tabs[size_t(m_selected)].selected = true;
        } else {
            m_tabs[size_t(index + 1)].selected = true;
        }
    } else if (index < m_selected) {
        // The erase shifts the selected tab down by one: removing 0 while 2 is selected leaves it
        // at 1.
        --m_selected;
    }
    m_tabs.erase(m_tabs.begin() + index);
    invalidate();
    return 0;
}

void TabCtrl::clear()
{
    m_tabs.clear();
    m_selected = -1;
    invalidate();
}

void TabCtrl::emitLater(std::function<void()> f)
{
    if (CoreApp::isGuiThread())
        f();
    else
        CoreApp::post(std::move(f));
}

void TabCtrl::selectTab(int index)
{
    // Choosing the current tab again ends here, so it emits no second tabSelected.
    if (index < 0 || index >= count() || index == m_selected)
        return;
    if (m_selected >= 0 && m_selected < count())
        m_tabs[size_t(m_selected)].selected = false;
    m_selected = index;
    m_tabs[size_t(index)].selected = true;
    invalidate();
    accessibilityValueChanged();
    // The index and both flags are already updated, so a slot that calls selectedTab gets the new
    // tab.
    if (CoreApp::isGuiThread())
        tabSelected();
    else
        CoreApp::post([this] { tabSelected(); });
}

// The first match wins. Tabs from addTabs all have id 0, so 0 finds the first of them.
void TabCtrl::selectTabId(int id)
{
    for (int i = 0; i < count(); ++i)
        if (m_tabs[size_t(i)].id == id) {
            selectTab(i);
            return;
        }
}

// Unlike selectTab, this emits nothing.
void TabCtrl::unselectTab()
{
    if (m_selected >= 0 && m_selected < count())
        m_tabs[size_t(m_selected)].selected = false;
    m_selected = -1;
    invalidate();
}

void TabCtrl::nextTab(bool backwards)
{
    const int n = count();
    if (n == 0)
        return;
    // Without a selection the walk starts at either end. Otherwise it wraps: with 4 tabs, going
    // back from 0 gives (0 + 3) % 4 = 3. Adding n keeps the operand from going negative.
    if (m_selected < 0)
        selectTab(backwards ? n - 1 : 0);
    else
        selectTab(backwards ? (m_selected + n - 1) % n : (m_selected + 1) % n);
}

void TabCtrl::setTabText(int index, const std::string& text)
{
    // The index must name an existing tab. A new text changes the width, so the tabs after it have
    // to be placed again.
    m_tabs[size_t(index)].text = text;
    updateTabSizes();
    invalidate();
}

void TabCtrl::setTabColor(int index, std::function<Color()> color)
{
    m_tabs[size_t(index)].color = std::move(color);
    invalidate();
}

void TabCtrl::setDrawBackground(bool flag)
{
    m_drawBackground = flag;
    invalidate();
}

void TabCtrl::editSelectedTab(int maximumLength)
{
    if (m_selected < 0 || m_selected >= count() || !parent())
        return;
    const TabCtrl_Item& tab = m_tabs[size_t(m_selected)];
    // Ends a rename that is still open before its pointer is replaced.
    if (m_editor)
        m_editor->dismiss(false);
    m_editor = new InlineEdit(*parent(), tab.editRect, tab.text, true, maximumLength);
    // The editor deletes itself; the connection goes with this control.
    Connector::connect(m_editor->editFinished, [this, old = tab.text](const std::optional<std::string>& text) {
        // Cleared before finishRename, so a tabRenamed slot does not find the finished editor in
        // renameEditor.
        m_editor = nullptr;
        if (text)
            finishRename(old, *text);
    });
}

void TabCtrl::finishRename(const std::string& oldText, const std::string& newText)
{
    if (newText == oldText || m_selected < 0)
        return;
    const int index = m_selected;
    if (CoreApp::isGuiThread())
        tabRenamed(index, newText);
    else
        CoreApp::post([this, index, newText] { tabRenamed(index, newText); });
}

int TabCtrl::hitTest(Point p) const
{
    // The selected tab is painted last, over its neighbours, so it is asked first where outlines
    // overlap. The loop then runs left to right, the reverse of the paint order, so the tab on top
    // gets the hit.
    if (m_selected >= 0 && m_selected < count() && m_tabs[size_t(m_selected)].underMouse(p))
        return m_selected;
    for (int i = 0; i < count(); ++i)
        if (m_tabs[size_t(i)].underMouse(p))
            return i;
    return -1;
}

Font TabCtrl::tabItemFont() const { return font().adjustedf(0.95f); }

void TabCtrl::updateTabSizes()
{
    const float x0 = float(m_offset.value(*this));
    float x = x0;
    for (TabCtrl_Item& t : m_tabs)
        x = t.placeItem(*this, x, 1.0f);
    if (m_tabs.empty())
        return;
    const TabCtrl_Item& last = m_tabs.back();
    const float end = last.place.x + last.place.width;
    const float width = float(int(rect().width));
    // The first pass uses natural widths; if they overrun the strip, a second pass shrinks them.
    // With x0 = 10, end = 410 and width = 310 the factor is 300 / 400 = 0.75, and a tab 90 wide
    // becomes 67. Testing end against x0 also rules out a division by zero.
    if (end > width && end > x0) {
        const float factor = (width - x0) / (end - x0);
        x = x0;
        for (TabCtrl_Item& t : m_tabs)
            x = t.placeItem(*this, x, factor);
    }
}

void TabCtrl::onMouseLeave()
{
    Widget::onMouseLeave();
    for (TabCtrl_Item& t : m_tabs)
        t.hovered = false;
    invalidate();
}

void TabCtrl::onMouseMove(const MouseEvent& e)
{
    const int hit = hitTest({float(e.x), float(e.y)});
    for (int i = 0; i < count(); ++i)
        m_tabs[size_t(i)].hovered = i == hit;
    invalidate();
}

void TabCtrl::onMouseDown(const MouseEvent& e)
{
    const int hit = hitTest({float(e.x), float(e.y)});
    if (hit < 0)
        return;
    // Selecting first means tabClicked listeners can read the clicked tab from selectedTab; the
    // signal itself carries only the buttons.
    selectTab(hit);
    tabClicked(e.buttons);
}

void TabCtrl::onMouseDoubleClick(const MouseEvent& e) { tabDoubleClicked(e.buttons); }

void TabCtrl::onMouseWheel(const MouseEvent& e)
{
    // Stops at the ends instead of wrapping as nextTab does. With no selection, a step of +1 gives
    // index 0.
    const int index = m_selected + int(e.wheel);
    if (index >= 0 && index < count())
        selectTab(index);
}

void TabCtrl::onContextMenu(const MouseEvent&)
{
    // Posted even on the GUI thread, so this handler returns before the slots run.
    CoreApp::post([this] { tabContextMenu(); });
}

void TabCtrl::onKeyDown(const KeyEvent& e)
{
    if (e.key == Key::Left && m_selected > 0)
        selectTab(m_selected - 1);
    else if (e.key == Key::Right && m_selected >= 0 && m_selected + 1 < count())
        selectTab(m_selected + 1);
}

void TabCtrl::onResize(Size size)
{
    Widget::onResize(size);
    updateTabSizes();
}

Color TabCtrl::baseColor() const
{
    // A provider's colour is used as it is, without the background and theme steps below.
    if (m_baseColor)
        return m_baseColor();
    const ColorSettings& cs = colorSettings();
    Color base = (m_drawBackground ? cs.panelColor() : cs.controlColor()).brighter(0.667);
    const Theme theme = CurrentTheme();
    if (theme != FlatTheme && theme != RoundedTheme)
        base = base.brighter(0.85);
    return base;
}

void TabCtrl::draw(Painter& painter, Rect rect)
{
    // The theme's slanted tabs reach beyond their rectangles: keep them in
    // the strip.
    const Size own = this->rect().size();
    const float x1 = std::max(rect.x, 0.0f), y1 = std::max(rect.y, 0.0f);
    const float x2 = std::min(rect.x + rect.width, own.width), y2 = std::min(rect.y + rect.height, own.height);
    // The clip is the overlap of the given rectangle and the control. The zero limits turn a
    // missing overlap into an empty clip instead of a negative size.
    painter.clip({x1, y1, std::max(0.0f, x2 - x1), std::max(0.0f, y2 - y1)});
    const ColorSettings& cs = colorSettings();
    if (m_drawBackground)
        cs.drawTabBackground(painter, rect, m_direction == Bottom);
    const Color base = baseColor();
    // Painting right to left lets each tab cover the edge of the one after it. The selected tab
    // waits until the base line is drawn, so that it covers the line too.
    for (int i = count() - 1; i >= 0; --i)
        if (i != m_selected)
            m_tabs[size_t(i)].draw(painter, *this, base);

    const float s = scaleUIX();
    // The line is at least one pixel thick and is placed half its thickness inside the edge.
    const float lw = std::max(std::round(s), 1.0f), h = lw / 2;
    if (m_direction == Top) {
        const Theme theme = CurrentTheme();
        painter.setColor((theme == FlatTheme || theme == RoundedTheme) ? base.blended(64) : base);
        painter.drawLine({rect.x, rect.y + h}, {rect.x + rect.width, rect.y + h}, lw);
    } else {
        painter.setColor(base);
        painter.drawLine({rect.x, rect.y + rect.height - h}, {rect.x + rect.width, rect.y + rect.height - h}, lw);
    }
    if (m_selected >= 0 && m_selected < count())
        m_tabs[size_t(m_selected)].draw(painter, *this, base);
    painter.cancelClip();
}

int TabCtrl::defaultHeight() const
{
    // Only the scaled part is truncated here; the addition comes afterwards. At scale 1.5 the base
    // is 42 for Bottom and 33 for Top.
    return int((m_direction == Bottom ? 28 : 22) * scaleUIX()) + m_heightAddition.value(*this);
}

std::string TabCtrl::accessibilityName() const { return qv::sprintf("Tab with %d items", count()); }

std::string TabCtrl::accessibilityValue() const
{
    return m_selected >= 0 && m_selected < count() ? m_tabs[size_t(m_selected)].text : std::string();
}

} // namespace ui
