/*
 * Implements a panel's push button and its on/off check box. A push button either opens a panel
 * dialog, directly or through a neighbouring edit field, or sends one fixed parameter value. The
 * check box keeps its state in m_value, with -1 for unset, and has two routes into it: user input
 * goes through changeValue, which stores the value and then sends it, while values arriving from
 * the device go through setValue, which updates the display and the panel but sends nothing.
 * Keeping these routes apart stops received values from being echoed back.
 */
#include "editor/MidiButton.h"

#include "core/StaticTables.h"
#include "core/StringUtils.h"
#include "editor/MidiEdit.h"
#include "editor/Panel.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"
#include "midi/Sysex.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/Window.h"

#include <algorithm>

namespace {

// One runner is shared by all buttons. Being a function-local static, it is built on first use and
// does not depend on the initialisation order of other globals.
MidiButton::ModalRunner& modalRunner()
{
    static MidiButton::ModalRunner runner;
    return runner;
}

Color withAlpha(Color c, float factor)
{
    // Adding 0.5 rounds to the nearest step: alpha 255 with a factor of 96/255 gives 96.
    return c.setAlpha(int(float(c.alpha()) * factor + 0.5f));
}

} // namespace

// ---- MidiButton

MidiButton::MidiButton(ui::Window& window, IMidiDeviceClient* client, const ButtonInfo& description)
    : MidiCtrl(window, client, description)
{
    setText(info.title);
    setFlat(info.flat);
    if (!info.icon.empty())
        setIconWithSize(info.icon, info.icon_size);
    Panel* p = panel();
    // Only launch buttons look for an edit field. The last control in the panel's list is tried
    // first, then a field whose title matches the button's caption.
    if (!info.launch.section.empty() && !info.launch.subsection.empty() && p != nullptr && !p->controls().empty()) {
        if (!setBuddy(dynamic_cast<MidiEdit*>(p->controls().back()))) {
            std::string caption = info.title;
            // The caption is reduced to the plain title for the search: "&Effect..." becomes
            // "Effect".
            caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
            while (!caption.empty() && caption.back() == '.')
                caption.pop_back();
            const int k = p->indexFromTitle(caption, static_cast<int>(ItemType::Edit), 0);
            if (k >= 0 && std::size_t(k) < p->controls().size())
                setBuddy(dynamic_cast<MidiEdit*>(p->controls()[std::size_t(k)]));
        }
    }
    connect(clicked, *this, &MidiButton::onClicked);
}

// Defined here, where PanelDlg is a complete type, because the header only declares it and the
// unique_ptr member has to delete it.
MidiButton::~MidiButton() = default;

MidiButton::ModalRunner MidiButton::setModalRunner(ModalRunner runner)
{
    // The previous runner is handed back so that the caller can restore it later.
    return std::exchange(modalRunner(), std::move(runner));
}

bool MidiButton::setBuddy(MidiEdit* edit)
{
    if (edit == nullptr)
        return false;
    m_buddy = edit;
    return edit->info.launch.section == info.launch.section && edit->info.launch.subsection == info.launch.subsection;
}

void MidiButton::onClicked()
{
    if (!info.launch.section.empty()) {
        // The buddy comes first, then a dialog that is still visible, which is brought forward
        // instead of opened twice. A modeless dialog the user has closed stays in m_dialog until
        // the next click replaces it.
        if (m_buddy) {
            m_buddy->showPanelDlg();
        } else if (m_dialog && m_dialog->isWindowVisible()) {
            m_dialog->activateWindow();
        } else {
            Panel* p = panel();
            // Colours, dump and modality are refreshed at each click, since they depend on where
            // the button sits now and not on its static description.
            info.launch.colorSettingsId = parent() ? parent()->colorSettingsId() : -1;
            info.launch.dump = p ? p->dump : nullptr;
            if (p && p->dialog)
                info.launch.modal = p->dialog->launchModal();
            WindowId owner = p ? p->window().windowId() : (parent() ? parent()->windowId() : nullptr);
            m_dialog = std::make_unique<PanelDlg>(owner, info.launch, unsigned(-1), false);
            if (info.launch.modal) {
                if (modalRunner())
                    modalRunner()(*m_dialog);
                else
                    m_dialog->doModal();
                // A modal dialog is finished once its loop returns, so dialog() reports only
                // modeless ones.
                m_dialog.reset();
            } else {
                m_dialog->showModeless();
            }
        }
    } else {
        sendParamChange(info.param, info.value, true);
        sendNrpn(info.param, info.value);
    }
    // The panel is told after either kind of click, with zeros in place of a value.
    if (Panel* p = panel())
        p->onValueChanged(this, 0, 0);
}

void MidiButton::draw(ui::Painter& painter, ui::Rect rect)
{
    if (isDeleted()) {
        // The inset is one scaled unit cut to whole pixels: scale 1.5 still gives 1.
        const float d = float(int(scaleUIX()));
        colorSettings().fillDeleted(painter, {rect.x + d, rect.y + d, rect.width - 2 * d, rect.height - 2 * d});
        return;
    }
    ui::Button::draw(painter, rect);
}

// ---- MidiCheckBox

MidiCheckBox::MidiCheckBox(ui::Window& window, IMidiDeviceClient* client, const CheckInfo& description)
    : MidiCtrl(window, client, description)
{
    init();
}

MidiCheckBox::~MidiCheckBox()
{
    MidiDevice* dev = device();
    // A solo or mute lives in the device and not in the control, so it is lifted here; otherwise
    // the part would stay soloed or muted with no switch left to undo it.
    if (dev == nullptr || !(info.solo || info.mute))
        return;
    const Iter iter = panel() ? panel()->iter : Iter();
    if (info.solo)
        dev->soloPart(info.what, iter, false);
    else
        dev->mutePart(info.what, iter, false);
}

void MidiCheckBox::init()
{
    // Starting unset makes the first value count as a change, even when it is 0.
    m_value = -1;
    if (info.caption)
        setTabStop(false);
    setText(info.title);
    setCheckable(true);
    connect(clicked, *this, &MidiCheckBox::onClicked);
}

void MidiCheckBox::onClicked()
{
    // The new state comes from m_value and not from the button's own check mark. An unset box
    // turns to 1.
    changeValue(m_value != 1 ? 1 : 0);
}

void MidiCheckBox::onKey(int key)
{
    // Key 0 is rejected so that it cannot match a control whose key code is 0.
    if (key != 0 && key == info.keyCode)
        changeValue(m_value != 1 ? 1 : 0);
}

void MidiCheckBox::onMouseDoubleClick(const MouseEvent& e)
{
    e.handled = true;
    changeValue(m_value == 0 ? 1 : 0);
}

void MidiCheckBox::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    // The direction sets the state instead of toggling it, so further steps the same way find no
    // change and send nothing.
    changeValue(e.wheel > 0 ? 1 : 0);
}

void MidiCheckBox::onKeyDown(const KeyEvent& e)
{
    // With a modifier held, these keys are left to the base class.
    if (KeyboardState().none()) {
        switch (e.key) {
        case '+':
        case Key::Up:
        case Key::Right:
            e.handled = true;
            changeValue(1);
            return;
        case '-':
        case Key::Left:
        case Key::Down:
            e.handled = true;
            changeValue(0);
            return;
        default:
            break;
        }
    }
    ui::Button::onKeyDown(e);
}

bool MidiCheckBox::setValue(int v)
{
    // -1 also stands for a received value that matched no table entry, so such data leaves the
    // current state alone.
    if (v == -1 || v == m_value)
        return false;
    m_value = v;
    setChecked(v == 1);
    invalidate();
    if (Panel* p = panel()) {
        // A "use" switch greys its panel according to isOn(), which takes "invert" into account.
        if (info.use)
            p->setGrayed(!isOn());
        p->onValueUpdated(this, m_value, 0);
        p->changeEnabling(this);
    }
    return true;
}

void MidiCheckBox::changeValue(int v)
{
    // Without a change nothing is sent, and neither the panel nor the synth parameter hears of an
    // edit.
    if (!setValue(v))
        return;
    if (Panel* p = panel())
        p->onValueChanged(this, m_value, 0);
    updateSynth();
    beginSynthEdit(info.param.synthParam);
    paramEdited(info.param, m_value);
    endSynthEdit(info.param.synthParam);
}

void MidiCheckBox::updateSynth()
{
    MidiDevice* dev = device();
    const bool on = isOn();
    if (dev != nullptr) {
        const Iter iter = panel() ? panel()->iter : Iter();
        if (info.solo)
            dev->soloPart(info.what, iter, on);
        else if (info.mute)
            dev->mutePart(info.what, iter, on);
    }
    // The device switch above follows isOn(), but the parameter carries the raw check state. With
    // "invert" and value 0, on is true while 0 is sent.
    const int checked = isChecked() ? 1 : 0;
    if (info.param.hasAddress())
        sendParamChange(info.param, info.param.valueToData(checked, nullptr), true);
    sendNrpn(info.param, checked);
    // The request goes out after the new value, so that the group is read with the change already
    // sent.
    requestGroup(info.request);
}

void MidiCheckBox::performValueChange(int v, int)
{
    // The bit is merged into the last data known for the shared word at once:
    // no nested event loop runs inside the control.
    m_value = -1;
    // With the value unset, setValue sees a change even if v is already shown, so v is sent again.
    // A v of -1 sends nothing and leaves the box unset.
    changeValue(v);
}

void MidiCheckBox::resetValues()
{
    m_value = -1;
    setChecked(false);
    invalidate();
}

void MidiCheckBox::MidiReceive()
{
    requestParam(info.param);
}

void MidiCheckBox::onReceive(MidiInPort&, const Sysex& message)
{
    ParamInfo& p = info.param;
    if (!p.hasAddress())
        return;
    const int d = message.getParameterData(p);
    if (d == -1)
        return;
    // The whole data word is kept, not just this control's bits, so that a later change can be
    // merged into it.
    p.data = d;
    int v = p.extractPartial(d);
    if (p.hasItems()) {
        int found = -1;
        for (std::size_t k = 0; k < p.table->size(); ++k)
            if ((*p.table)[k].value == v) {
                // For a parameter with items the control value is the position in the table: with
                // entries 0 and 127, a received 127 becomes 1 and switches the box on.
                found = int(k);
                break;
            }
        v = found;
    } else if (p.inv) {
        // Inverted parameters count down from the maximum: with a maximum of 1, a received 0
        // becomes 1.
        v = p.max - v;
    }
    setValue(v);
}

void MidiCheckBox::onReceive(MidiInPort&, NrpnMessage m, int channel)
{
    intakeNrpn(info.param, m, channel, MidiDirection::Receive);
}

void MidiCheckBox::onSynthParamUpdated(int index, int v)
{
    // The -1 test matters because a control without a synth parameter could otherwise match an
    // index of -1. The value is only shown, not sent.
    if (index != -1 && index == info.param.synthParam)
        setValue(v);
}

void MidiCheckBox::setParamsIter(const Iter& iter)
{
    info.param.parseItAddress(iter);
}

int MidiCheckBox::defaultHeight() const
{
    if (panel() != nullptr || info.caption)
        return MidiCtrl::defaultHeight();
    return int(22 * scaleUIX());
}

void MidiCheckBox::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const float s = scaleUIX();
    const int is = int(s);
    Panel* p = panel();
    const bool horizontal = p != nullptr && p->direction() == ui::Horizontal;
    const bool header = info.modern || info.caption;
    // A centred box stands alone without text. Centred text is the other case below, where box and
    // caption are centred together as one group.
    const bool centred = horizontal || (info.center && !info.caption);
    const bool drawTextToo = !centred;
    const bool deleted = isDeleted() || (info.initially_deleted && m_value == -1);
    const bool grayed = isGrayed();

    ui::Font font = ownFont() ? *ownFont() : this->font();
    if (info.bold)
        font = font.weighted(300);
    const bool centredText = drawTextToo && info.center;
    const int gap = int(s * (centredText ? 5 : 2)) + uixMetric(7);

    ui::Rect content = rect;
    if (header) {
        if (deleted) {
            // A deleted header is filled over its whole area; a plain check box has only its box
            // filled further down.
            theme.fillDeleted(painter, {rect.x + is, rect.y + is, rect.width - 2 * is, rect.height - 2 * is});
            return;
        }
        theme.drawHeader(painter, rect, std::nullopt);
        if (!(centred || centredText)) {
            const int inset = int(3 * s);
            content.x += inset;
            content.width -= 2 * inset;
        }
    }

    const int side = uixMetric(19);
    ui::Rect box{content.x, content.y, float(side), float(side)};
    if (centred || centredText) {
        float groupWidth = float(side);
        // The text is measured at scale 1 and then multiplied, to match the scaled side and gap.
        if (drawTextToo)
            groupWidth += float(gap) + float(GetTextWidthF(1, font, text())) * s;
        ui::Rect g = content;
        g.setWidth(groupWidth, ui::HAlignCenterTrunc);
        box.x = g.x;
    }
    ui::Rect vert = content;
    if (!info.bottom && (centred || centredText))
        vert.height -= 1;
    // The offset is rounded to whole pixels: a height of 24 and a side of 19 leave 2.5, which
    // becomes 3.
    box.y = vert.y + float(int((vert.height - float(side)) / 2 + 0.5f));

    if (!header && deleted) {
        theme.fillDeleted(painter, box);
        return;
    }
    // A box that does not fit completely is left out rather than clipped, but its text is still
    // drawn.
    const bool inside =
        box.x >= rect.x && box.y >= rect.y && box.x + box.width <= rect.x + rect.width && box.y + box.height <= rect.y + rect.height;
    if (inside) {
        const bool enabled = !isGrayed();
        theme.drawBox(painter, box, isFocused(), isHovered(), enabled);
        if (isOn()) {
            if (info.solo || info.mute) {
                painter.save();
                if (!res::Inter_VariableFont_slnt_wght_ttf.empty())
                    painter.selectFont(res::Inter_VariableFont_slnt_wght_ttf, int(0.95f * float(font.size)),
                                       font.weight + 100);
                else
                    painter.setFont(font);
                Color c;
                painter.setColor(info.solo ? c.setRgb(0, 255, 0).setAlpha(255) : c.setRgb(255, 255, 0).setAlpha(255));
                painter.drawText(box, info.solo ? "S" : "M", ui::TextAlign(ui::HCenter | ui::VCenterLow));
                painter.cancelClip();
            } else {
                const Color mark = grayed ? theme.inactiveColor() : header ? theme.headerTextColor() : theme.symbolColor();
                ui::DrawCheck(painter, box, std::nullopt, mark);
            }
        }
    }
    if (drawTextToo && !text().empty()) {
        ui::Rect tr{std::max(0.0f, box.x + box.width + float(gap)), rect.y + float(uixMetric(5)), 0,
                    rect.height - float(uixMetric(5))};
        tr.width = rect.x + rect.width - tr.x;
        Color c = header ? theme.headerTextColor() : theme.panelTextColor();
        // A "use" switch is never dimmed, as it must stay readable while its own panel is greyed.
        // Modern headers dim while off, other boxes only when disabled or in a greyed panel.
        const bool dimmed = !info.use && ((info.modern && !isOn()) || !isEnabled() || (p && p->isGrayed()));
        if (dimmed)
            c = withAlpha(c, 96.0f / 255.0f);
        painter.setFont(font);
        theme.drawCaptionText(painter, tr, text(), c, info.caption && !dimmed, ui::Left, {});
    }
}
