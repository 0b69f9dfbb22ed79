#pragma once
// MidiCaptionCtrl: the caption bar of an editor panel. Shows the panel's
// title and state (on, greyed, deleted, selected, hovered); in a tab panel
// it selects panels (Shift extends, Ctrl toggles, a plain click clears) and
// drags them to a new place, with an insertion bar under the pointer. The
// menu, double click and drop go to the application's MIDI hooks.
#include "core/Vector.h"
#include "ui/Widget.h"

#include <memory>

class AbstractPanel;
class Panel;
class TabPanel;

class MidiCaptionCtrl : public ui::Widget
{
public:
    explicit MidiCaptionCtrl(AbstractPanel* panel);
    ~MidiCaptionCtrl() override;

    void setOn(bool on);
    void setCircle(bool circle);
    bool isOn() const { return m_on; }
    bool draggable = false;

    // The drop insertion bar for a slot rectangle (window coordinates of
    // the tab panel); an empty rectangle removes it.
    void drawInsertionLine(ui::Rect slot);
    // The bar last installed, empty when none.
    ui::Rect insertionBar() const { return m_bar; }
    // How often a bar was installed or removed (tests).
    int insertionRedraws() const { return m_barRedraws; }
    int dropIndex() const { return m_dropIndex; }
    const qv::vector<int>& draggedIndices() const { return m_dragged; }

    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onDragBegin(const MouseEvent& e) override;
    void onDragMove(const DragEvent& e) override;
    void onDragEnd() override;
    void onDrop(const DropEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultHeight() const override;
    int accessibilityId() const override { return 2; }

private:
    void repaintPanels();
    int panelIndex(const Panel* p) const;

    AbstractPanel* m_panel;
    bool m_on = true;
    bool m_circle = false;
    Panel* m_asPanel;
    TabPanel* m_tabPanel;
    int m_dropIndex = -1;
    qv::vector<int> m_dragged;
    ui::Rect m_bar{};
    int m_barRedraws = 0;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};
