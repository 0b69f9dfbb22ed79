#pragma once
// MidiEgCtrl: the envelope editor of the editor panels. A graph of a row of
// nodes (EgNode), each a time and a level bound to device parameters, NRPNs
// or synthesizer parameters. Nodes are dragged with the pointer hidden,
// moved with the arrow keys and copied between envelope editors through a
// clipboard shared by all of them (inside the process). Every change is
// sent, even when the value does not move; replies, NRPNs (also those any
// sender of the program sent) and synthesizer updates only move the nodes.
//
// Values are addressed by one index: 2k the time, 2k + 1 the level of node k.
#include "core/Vector.h"
#include "editor/EgNode.h"
#include "editor/MidiCtrl.h"
#include "ui/ValueChanger.h"

#include <string>

class MidiEgCtrl : public MidiCtrl<ui::Widget, ItemType::Eg, EgInfo>
{
public:
    struct Clipboard
    {
        struct Node
        {
            std::string label;
            double time;
            double level;
        };
        qv::vector<Node> nodes;
    };
    static Clipboard m_clipboard;

    MidiEgCtrl(ui::Window& window, IMidiDeviceClient* client, const EgInfo& description);
    ~MidiEgCtrl() override;

    void MidiReceive() override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void onReceive(MidiInPort& port, NrpnMessage message, int channel) override;
    void setParamsIter(const Iter& iter) override;
    void resetValues() override;
    void performValueChange(int value, int index) override;
    void onKeyDown(const KeyEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKillFocus() override;
    bool hasCursor() const override { return true; }
    void onSend(MidiOutPort& port, NrpnMessage message, int channel) override;
    void onSynthParamUpdated(int index, int value) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;

    void changeTime(EgNode& node, int value, bool request);
    void changeLevel(EgNode& node, int value, bool request);
    void setStepped(bool on);
    void stopDragging();
    void fixValues();
    bool allValid() const;
    void copy();
    void paste();
    void pasteNode(const std::string& label, double time, double level);

    // Geometry of the graph (see the painting).
    int margin() const;
    int legendBand() const;
    float columnStep() const;
    ui::Rect graphRect() const;
    ui::Point getDrawPoint(int i) const;
    int nodeOver(ui::Point p) const;

    qv::vector<EgNode>& nodes() { return m_nodes; }
    const qv::vector<EgNode>& nodes() const { return m_nodes; }
    int selected() const { return m_selected; }
    bool isDragging() const { return m_dragging; }

    // The drawing parts.
    void drawGraph(ui::Painter& painter, ui::Rect rect);
    void drawNode(ui::Painter& painter, int i);
    void drawIndex(ui::Painter& painter, int i);
    void drawLegend(ui::Painter& painter);

private:
    void change(EgNode& node, EgValue& value, bool level, int v, bool request);
    // The value index of a node's value: 2k or 2k + 1 with k the first node
    // of the same id.
    int valueIndex(const EgNode& node, bool level) const;
    bool takeNrpn(NrpnMessage m, int channel, MidiDirection direction);
    bool adjustableNode(int k) const;
    float widgetHeight() const;

    Color m_textColor, m_controlColor, m_zeroColor, m_legendColor, m_guideColor, m_curveColor, m_panelColor,
        m_selectionColor;
    qv::vector<EgNode> m_nodes;
    bool m_dragging = false;
    int m_selected = -1;
    ui::ValueChanger m_timeChanger{};
    ui::ValueChanger m_levelChanger{};
};
