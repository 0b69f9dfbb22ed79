/*
 * Builds a row of flat buttons and keeps each command button in step with its command through the
 * command's change signal. Adding a command places the button, connects both directions and then
 * copies the current state once through the same routine that later changes use. Progress reports
 * from other threads go through atomics and a posted repaint, and drawing reads the latest pair.
 * The posted repaint shares ownership of its flag and checks a liveness token, so it can outlive
 * the bar.
 */
#include "ui/ToolBar.h"

#include "core/CoreApp.h"
#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/HorLine.h"
#include "ui/Layout.h"
#include "ui/Painter.h"
#include "ui/Window.h"

#include <cmath>

using namespace ui;

namespace {

int iconSizeOf(ToolBar::Sizes sizes) { return sizes == ToolBar::Large ? 24 : 16; }
int buttonSizeOf(ToolBar::Sizes sizes) { return sizes == ToolBar::Large ? 36 : 28; }

} // namespace

ToolBar::ToolBar(Window& window, Sizes sizes)
    : DrawableCtrl<CompositeWidget>(window), iconSize(iconSizeOf(sizes)), buttonSize(buttonSizeOf(sizes)),
      m_window(window)
{
    auto* layout = new HLayout(window, 1);
    layout->setMargins(4, 4, 4, 4);
    setWidgetLayout(layout);
}

ToolBar::~ToolBar() = default;

// The cast relies on the constructor having installed an HLayout; setting a layout of another type
// would break it.
HLayout* ToolBar::toolLayout() const { return static_cast<HLayout*>(widgetLayout()); }

std::string ToolBar::tipOf(const std::string& title)
{
    std::string tip = RemoveMnemonicMarkers(title);
    // All trailing dots go, so "Open..." gives "Open" and a title made only of dots gives an empty
    // tip.
    while (!tip.empty() && tip.back() == '.')
        tip.pop_back();
    return tip;
}

void ToolBar::addCommand(Command& command)
{
    auto* button = new Button(std::string(), m_window);
    button->setFlat(true);
    toolLayout()->addFixedWithSize(button, buttonSize, buttonSize, VAlignCenter, m_window);
    Command* c = &command;
    // The connection to `changed` expires with the command: a click that
    // arrives after the command was destroyed does nothing.
    qv::connection bound = command.changed.connect([this, c, button] { updateItem(c, button); });
    // The lambda above holds plain pointers to the bar and the button, so the connection is kept
    // in a member of the bar.
    m_bindings.emplace_back(bound);
    connect(button->clicked, [c, bound] {
        if (bound.connected())
            c->triggered.post();
    });
    button->setIconWithSize(command.iconName(), iconSize);
    button->setTip(tipOf(command.title()));
    // A second button for the same command replaces the first in the map, but the first keeps its
    // own connection and goes on following the command.
    buttons[c] = button;
    // Must come after the button is in the layout, because updateItem looks for the cell around
    // it.
    updateItem(c, button);
}

void ToolBar::addCommand(Window& window, int id)
{
    if (Command* command = window.command(id))
        addCommand(*command);
    else
        addSeparator();
}

void ToolBar::addCommands(Window& window, int first, int last)
{
    // Each id without a command adds its own separator, so two missing ids in a row give two
    // lines. Nothing is added when last is below first.
    for (int id = first; id <= last; ++id)
        addCommand(window, id);
}

void ToolBar::addSeparator()
{
    // 28 x 0.4 = 11.2 gives 11 units, and 36 x 0.4 = 14.4 gives 14.
    const int width = static_cast<int>(std::lround(buttonSize * 0.4));
    toolLayout()->addColumn(new VerLine(m_window, width, 0.65));
}

Button* ToolBar::addDropDown(const std::string& tip, const std::string& iconName, Menu& menu)
{
    auto* button = new Button(std::string(), m_window);
    button->setFlat(true);
    button->setTip(tip);
    button->setDropDownMenu(&menu);
    button->setIconWithSize(iconName, iconSize);
    toolLayout()->addFixedWithSize(button, buttonSize, buttonSize, VAlignCenter, m_window);
    return button;
}

void ToolBar::updateItem(Command* command, Button* button)
{
    button->setEnabled(command->isEnabled());
    // The button sits centred in a cell of its own: the whole cell is shown
    // or hidden, so that a hidden button leaves no gap, and the row is laid
    // out again.
    const bool visible = command->isVisible();
    ui::LayoutItem* item = button->layoutItem();
    ui::LayoutItem* cell = item ? item->parentItem() : nullptr;
    if (cell && cell != toolLayout()) {
        // The row is laid out again only when visibility really changes, not on every change of
        // the command.
        if (cell->isVisible() != visible) {
            cell->setVisible(visible);
            toolLayout()->reposition();
            invalidate();
        }
    } else {
        // Without a cell of its own, only the button can be hidden; hiding the parent here would
        // hide the whole row.
        button->setVisible(visible);
    }
    if (button->iconName() != command->iconName())
        button->setIconWithSize(command->iconName(), iconSize);
}

Button* ToolBar::getButton(Command* command) const
{
    const auto it = buttons.find(command);
    return it == buttons.end() ? nullptr : it->second;
}

void ToolBar::showProgress(int pos, int total)
{
    m_progressPos.store(pos, std::memory_order_relaxed);
    m_progressTotal.store(total, std::memory_order_relaxed);
    if (CoreApp::isGuiThread()) {
        invalidate();
        return;
    }
    // The rectangle is the GUI thread's: the repaint is asked there, once for
    // any number of reports that arrive before it runs.
    if (m_repaintPending->exchange(true, std::memory_order_acq_rel))
        return;
    CoreApp::post([this, weak = std::weak_ptr<void>(m_alive), pending = m_repaintPending] {
        // Cleared before the repaint is asked for, so that a report arriving from now on posts a
        // new one. The flag is co-owned by this lambda and can be written even when the bar is
        // gone.
        pending->store(false, std::memory_order_release);
        if (weak.lock())
            invalidate();
    });
}

void ToolBar::draw(Painter& painter, Rect rect)
{
    DrawableCtrl<CompositeWidget>::draw(painter, rect);
    const int total = m_progressTotal.load(std::memory_order_relaxed);
    // Also keeps the division below away from a zero total.
    if (total < 1)
        return;
    const int pos = m_progressPos.load(std::memory_order_relaxed);
    const Rect r = this->rect();
    const int h = static_cast<int>(2 * scaleUIX());
    // Converted before dividing to keep the fraction: 30 of 120 on a bar 400 wide fills 100.
    const double width = static_cast<double>(pos) / total * r.width;
    painter.fillRect(Rect{0, r.height - h, static_cast<float>(width), static_cast<float>(h)},
                     PlatformAccentColor());
}

