#pragma once
// A row of flat tool buttons bound to commands, separator lines and drop-down
// buttons, with an optional thin progress strip along the bottom edge.
//
// A bound button follows its command's enabled and visible flags and icon; a
// click posts the command's `triggered` to the GUI queue, so receivers never
// run inside the mouse handler. showProgress may be called from any thread.
#include "core/Signal.h"
#include "ui/CompositeWidget.h"
#include "ui/DrawableCtrl.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {
class Button;
class Command;
class HLayout;
class Menu;
} // namespace ui

class ToolBar : public ui::DrawableCtrl<ui::CompositeWidget>
{
public:
    // Icon and button sizes: 0 = 16 / 28 units, 1 = 24 / 36 units.
    enum Sizes { Small = 0, Large = 1 };

    ToolBar(ui::Window& window, Sizes sizes);
    ~ToolBar() override;

    // A flat button bound to the command (not owned).
    void addCommand(ui::Command& command);
    // The window's command `id`, or a separator line when it has none.
    void addCommand(ui::Window& window, int id);
    // addCommand(window, id) for first..last inclusive.
    void addCommands(ui::Window& window, int first, int last);
    // A vertical line 0.4 button sizes wide.
    void addSeparator();
    // A flat button without text that pops the menu (not owned) up.
    ui::Button* addDropDown(const std::string& tip, const std::string& iconName, ui::Menu& menu);
    // Copies the command's enabled and visible flags and icon to the button.
    void updateItem(ui::Command* command, ui::Button* button);
    // The newest button bound to the command, or null.
    ui::Button* getButton(ui::Command* command) const;
    // Stores the position and total and repaints; a total below 1 hides the
    // strip. Any thread.
    void showProgress(int pos, int total);
    int progressPos() const { return m_progressPos.load(std::memory_order_relaxed); }
    int progressTotal() const { return m_progressTotal.load(std::memory_order_relaxed); }

    void draw(ui::Painter& painter, ui::Rect rect) override;
    int accessibilityId() const override { return 2; }
    std::string accessibilityName() const override { return "ToolBar"; }

    ui::HLayout* toolLayout() const;

    // The tip of a command title: mnemonic marks and trailing dots removed.
    static std::string tipOf(const std::string& title);

    const int iconSize;
    const int buttonSize;
    // The button of each bound command; the owner may walk it.
    std::unordered_map<ui::Command*, ui::Button*> buttons;

private:
    ui::Window& m_window;
    std::vector<qv::scoped_connection> m_bindings;
    std::atomic<int> m_progressPos{0};
    std::atomic<int> m_progressTotal{0};
    // One repaint request in flight from other threads at a time.
    std::shared_ptr<std::atomic<bool>> m_repaintPending = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

