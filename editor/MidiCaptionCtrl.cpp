/*
 * Draws a panel's caption and makes it the handle for selecting, focusing and dragging that panel.
 * Mouse presses edit the selection shared by the tab panel; a drag records the indices of the
 * panels it carries, tracks the slot under the pointer in m_dropIndex and shows it as a line in
 * the window's overlay. Double clicks, menus and drops are not handled here but posted to the
 * application, and each posted call checks m_alive first, since the caption may be gone by the
 * time it runs.
 */
#include "editor/MidiCaptionCtrl.h"

#include "core/CoreApp.h"
#include "editor/ControlServices.h"
#include "editor/MidiCtrl.h"
#include "editor/Panel.h"
#include "midi/MidiApp.h"
#include "ui/ColorSettings.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <algorithm>

// m_asPanel is null when the owner is some other kind of AbstractPanel, and the tab panel may be
// absent too, so the handlers test both before use.
MidiCaptionCtrl::MidiCaptionCtrl(AbstractPanel* panel)
    : ui::Widget(panel->window(), std::string()), m_panel(panel), m_asPanel(dynamic_cast<Panel*>(panel)),
      m_tabPanel(panel->tabPanel())
{
    setTabStop(false);
}

MidiCaptionCtrl::~MidiCaptionCtrl()
{
    // An empty m_bar means this caption shows no line, so the overlay is then left as it is.
    if (m_bar.width > 0 && m_bar.height > 0)
        if (ui::Window* w = parent())
            w->setOverlay({});
}

void MidiCaptionCtrl::setOn(bool on)
{
    m_on = on;
    invalidate();
}

void MidiCaptionCtrl::setCircle(bool circle)
{
    m_circle = circle;
    invalidate();
}

int MidiCaptionCtrl::defaultHeight() const
{
    const float s = scaleUIX();
    // The scaled height is cut to an integer before the empty caption is reduced to a fifth: at
    // scale 1.5 it is 37 with text and 7 without.
    if (m_panel->direction() == ui::Vertical)
        return int(float(int(25 * s)) * (text().empty() ? 0.2f : 1.0f));
    return int(22 * s);
}

int MidiCaptionCtrl::panelIndex(const Panel* p) const
{
    if (p == nullptr || p->iter.indices.empty())
        return -1;
    // The last index is the panel's own position; -1 marks a panel without one.
    return p->iter.indices.back();
}

void MidiCaptionCtrl::repaintPanels()
{
    if (m_tabPanel == nullptr)
        return;
    // A selection change can affect panels other than the clicked one, so captions and controls of
    // the whole tab panel are repainted.
    for (Panel* p : m_tabPanel->panels) {
        if (p->caption)
            p->caption->invalidate();
        for (IMidiCtrl* c : p->controls())
            c->widget()->invalidate();
    }
}

void MidiCaptionCtrl::onMouseDown(const MouseEvent& e)
{
    e.handled = true;
    if (m_tabPanel != nullptr && m_asPanel != nullptr) {
        const KeyboardState keys;
        if (e.buttons == MouseButton::Left) {
            if (keys.shift()) {
                m_tabPanel->extendSelection(m_asPanel);
            } else if (keys.ctrl()) {
                const auto& panels = m_tabPanel->panels;
                const bool any = std::any_of(panels.begin(), panels.end(), [](Panel* p) { return p->isSelected(); });
                Panel* focused = m_tabPanel->focusedPanel();
                // With nothing selected yet, the focused panel counts as the start of the
                // selection: Ctrl-clicking B while A has the focus selects both.
                if (!any && focused)
                    focused->setSelected(true);
                // If the clicked panel is the focused one and was just selected above, toggling it
                // would undo that at once.
                if (m_asPanel != focused || any)
                    m_asPanel->setSelected(!m_asPanel->isSelected());
            } else if (!m_asPanel->isSelected()) {
                // Pressing on a panel that is already selected keeps the selection, so that the
                // whole group can be dragged.
                m_tabPanel->clearSelection();
            }
        } else if (e.buttons == MouseButton::Right) {
            // A right click inside the selection keeps it, so the menu opens with the group still
            // selected.
            if (!m_asPanel->isSelected())
                m_tabPanel->clearSelection();
        }
        repaintPanels();
    }
    // The panel takes the keyboard focus: its first control.
    if (m_asPanel != nullptr)
        for (IMidiCtrl* c : m_asPanel->controls())
            if (c->widget()->isTabStop() && c->widget()->isVisible() && c->widget()->isEnabled()) {
                c->widget()->setFocused();
                break;
            }
}

void MidiCaptionCtrl::onMouseUp(const MouseEvent& e)
{
    // Clearing waits for the button's release because at the press it is not yet known whether a
    // drag of the group will follow.
    if (m_tabPanel != nullptr && e.buttons == MouseButton::Left && KeyboardState().none()) {
        m_tabPanel->clearSelection();
        repaintPanels();
    }
}

void MidiCaptionCtrl::onMouseDoubleClick(const MouseEvent& e)
{
    if (e.buttons != MouseButton::Left || !KeyboardState().none() || m_asPanel == nullptr)
        return;
    e.handled = true;
    // The call runs after this event has finished, so the application may rebuild panels without
    // pulling the caption from under its own handler. The token must be tested before any member
    // is read through this.
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([this, alive] {
        if (!alive.expired())
            if (MidiApp* app = theMidiApp())
                app->onPanelDoubleClicked(m_asPanel);
    });
}

void MidiCaptionCtrl::onContextMenu(const MouseEvent& e)
{
    if (m_asPanel == nullptr)
        return;
    e.handled = true;
    // Posted for the same reason as the double click, with the same check of the token.
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([this, alive] {
        if (!alive.expired())
            if (MidiApp* app = theMidiApp())
                app->onPanelMenu(m_asPanel);
    });
}

void MidiCaptionCtrl::onDragBegin(const MouseEvent& e)
{
    if (!draggable || m_tabPanel == nullptr)
        return;
    m_dragged.clear();
    std::vector<ControlServices::PaintFn> items;
    const auto& panels = m_tabPanel->panels;
    const bool any = std::any_of(panels.begin(), panels.end(), [](Panel* p) { return p->isSelected(); });
    auto add = [&](Panel* p, MidiCaptionCtrl* caption) {
        // Panels are remembered by index, so the list still serves after the selection has been
        // cleared on drop.
        m_dragged.push_back(panelIndex(p));
        if (caption)
            items.push_back([caption](ui::Painter& painter, ui::Rect r) { caption->draw(painter, r); });
    };
    if (any) {
        // Selected panels are taken in tab panel order, not in the order they were clicked.
        // Without a selection only this caption's panel is dragged.
        for (Panel* p : panels)
            if (p->isSelected())
                add(p, p->caption);
    } else {
        add(m_asPanel, this);
    }
    ControlStartDrag(this, {rect().width, rect().height}, items, colorSettings().panelColor());
    e.handled = true;
}

void MidiCaptionCtrl::onDragMove(const DragEvent& e)
{
    if (m_tabPanel == nullptr)
        return;
    // The event's position is relative to this caption, while hitTest is given a point in the tab
    // panel's window, so it is converted by way of the screen.
    const ui::Point screen = toScreen(ui::Point{float(e.x), float(e.y)});
    const ui::Point local = m_tabPanel->window().fromScreen(screen);
    const auto [index, slot] = m_tabPanel->hitTest(local);
    // The line is redrawn only when the target slot changes; off the slots the index is -1 and an
    // empty rectangle removes it.
    if (index == -1 || index != m_dropIndex)
        drawInsertionLine(index == -1 ? ui::Rect{} : slot);
    m_dropIndex = index;
}

void MidiCaptionCtrl::onDragEnd()
{
    drawInsertionLine({});
}

void MidiCaptionCtrl::onDrop(const DropEvent& e)
{
    drawInsertionLine({});
    if (m_dropIndex == -1 || m_tabPanel == nullptr)
        return;
    e.handled = true;
    // Dropping a panel on its own position counts as handled but moves nothing.
    if (m_dropIndex == panelIndex(m_asPanel))
        return;
    m_tabPanel->clearSelection();
    repaintPanels();
    std::weak_ptr<void> alive = m_alive;
    // The parent is looked up now, whereas the dragged indices and the target are read from the
    // caption when the posted call runs.
    AbstractPanel* parentPanel = m_panel->parentPanel();
    CoreApp::post([this, alive, parentPanel] {
        if (!alive.expired())
            if (MidiApp* app = theMidiApp())
                app->onPanelDrop(parentPanel, m_dragged, m_dropIndex);
    });
}

void MidiCaptionCtrl::drawInsertionLine(ui::Rect slot)
{
    ui::Window* w = m_tabPanel ? &m_tabPanel->window() : parent();
    if (w == nullptr)
        return;
    ++m_barRedraws;
    if (slot.width <= 0 || slot.height <= 0) {
        m_bar = {};
        w->setOverlay({});
        return;
    }
    const float s = scaleUIX(), t = w->scaleUIX();
    const int g = m_tabPanel ? m_tabPanel->m_panel_spacing : 3;
    const float i5 = float(int(5 * s)), is = float(int(s)), gt = float(int(float(g) * t));
    // The line lies in the gap above the slot and reaches 5 units past it on both sides. At scale
    // 1 with spacing 3, a slot at x 10, y 100 and width 200 gives a bar at x 5, y 98, 210 wide and
    // 1 high.
    m_bar = {slot.x - i5, slot.y - gt + is, slot.width + 2 * i5, std::max(1.0f, gt - 2 * is)};
    const Color colour = colorSettings().panelColor().brighter(0.3);
    const ui::Rect bar = m_bar;
    // The bar and colour are captured by value, so the overlay can be painted without reaching
    // back into this caption.
    w->setOverlay([bar, colour](ui::Painter& p, ui::Rect) { p.fillRect(bar, colour); });
}

void MidiCaptionCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const float s = scaleUIX();
    ui::Font f = (ownFont() ? *ownFont() : font()).weighted(300);
    const bool grayed = m_asPanel && m_asPanel->isGrayed();
    const bool deleted = m_asPanel && m_asPanel->isDeleted();
    const bool selected = m_asPanel && m_asPanel->isSelected();
    const bool on = m_on && !grayed;
    const bool vertical = m_panel->direction() == ui::Vertical;
    if (vertical) {
        theme.drawCaption(painter, rect);
    } else {
        Color c = theme.captionColor();
        // Selection outranks deletion, and both outrank the inactive colour, which a circle gets
        // even when it is on. Hovering then modifies whichever colour was chosen.
        if (selected)
            c = c.brighter(0.6);
        else if (deleted)
            c = theme.deletedCaptionColor();
        else if (!on || m_circle)
            c = theme.inactiveCaptionColor();
        if (isHovered())
            c = c.brighter(0.9);
        if (m_circle) {
            const float r = std::min(rect.width, rect.height) / 2 - 0.5f;
            painter.setFillColor(c);
            painter.fillCircle(ui::Point{rect.x + rect.width / 2, rect.y + rect.height / 2}, r, r);
        } else {
            theme.drawHeader(painter, rect, c);
        }
    }
    ui::Rect tr = rect;
    if (vertical) {
        // Only vertical captions need the indent, since their text is left-aligned; the others
        // centre it.
        const float indent = float(uixMetric(4) + int(s));
        tr.x += indent;
        tr.width -= indent;
    }
    Color tc = theme.captionTextColor();
    // Text on a deleted or inactive caption is desaturated and blended towards that state's
    // background colour, so it fades with the caption. Greyed panels count as off here.
    if (deleted)
        tc = MergeColors(tc.saturated(0.55f), theme.deletedCaptionColor(), 0.55f);
    else if (!on)
        tc = MergeColors(tc.saturated(0.55f), theme.inactiveCaptionColor(), 0.55f);
    painter.setFont(f);
    theme.drawCaptionText(painter, tr, text(), tc, on && !deleted, vertical ? ui::Left : ui::HCenter, {});
}
