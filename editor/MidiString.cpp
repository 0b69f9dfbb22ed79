/*
 * Shows a fixed-length name stored in the instrument one character per address or NRPN number, and
 * lets the user edit it in an inline editor. Edits run through changeText, which shows the text
 * and sends every position; received characters go through setChar, which only updates the
 * display. The text is kept without trailing spaces, and the padding is put back when a position
 * is set or sent. A small string is drawn as a caption, opens no editor and reports clicks to the
 * panel.
 */
#include "editor/MidiString.h"

#include "editor/Panel.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "midi/Sysex.h"
#include "ui/ColorSettings.h"
#include "ui/Events.h"
#include "ui/InlineEdit.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"
#include "ui/ValueFieldText.h"
#include "ui/Window.h"

#include <algorithm>

namespace {
std::string trimmedRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
} // namespace

// Replaces each multi-byte UTF-8 character by one question mark, so later characters keep their
// positions: "Für" becomes "F?r". The lead byte gives the length to skip, limited to what is left
// of the text. A continuation byte where a character should start ends the result there.
std::string SevenBitText(std::string_view text)
{
    std::string out;
    std::size_t k = 0;
    while (k < text.size()) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b < 0x80) {
            out += char(b);
            ++k;
            continue;
        }
        if (b < 0xC0)
            break;
        out += '?';
        const std::size_t length = b <= 0xDF ? 2 : b <= 0xEF ? 3 : b <= 0xF7 ? 4 : b <= 0xFB ? 5 : 6;
        k += std::min(length, text.size() - k);
    }
    return out;
}

MidiString::MidiString(ui::Window& window, IMidiDeviceClient* client, const StringInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(!info.small);
    ui::Widget::setText(trimmedRight(info.text));
    displayText = [this] { return text(); };
    // The tip shows the full text only when the last draw found it too wide, and is empty
    // otherwise.
    if (!tipFromInfo)
        setTip(std::function<std::string()>([this] { return m_clipped ? displayText() : std::string(); }));
}

MidiString::~MidiString()
{
    if (m_editor != nullptr)
        m_editor->dismiss(false);
}

void MidiString::showText(std::string text)
{
    ui::Widget::setText(trimmedRight(std::move(text)));
    invalidate();
}

void MidiString::setChar(int position, int c)
{
    if (position < 0 || position >= chars())
        return;
    // Codes outside printable ASCII are shown as spaces.
    if (c < 0x20 || c > 0x7E)
        c = ' ';
    std::string t = text();
    // Trailing spaces were trimmed, so the text is padded before a later position is written. With
    // 8 characters, "Bass" and a '2' at position 5 become "Bass 2" after trimming again.
    if (int(t.size()) < chars())
        t.resize(std::size_t(chars()), ' ');
    if (t[std::size_t(position)] == char(c))
        return;
    t[std::size_t(position)] = char(c);
    showText(std::move(t));
}

void MidiString::changeText(const std::string& text)
{
    showText(text);
    updateSynth();
}

void MidiString::edit()
{
    if (!info.readonly)
        edit(text(), true);
}

// Does not check readonly, so callers must. The editor is created in the parent over this
// control's rectangle, which is why a parent is required.
void MidiString::edit(std::string_view text, bool selectAll)
{
    if (info.small || parent() == nullptr)
        return;
    if (m_editor != nullptr)
        m_editor->dismiss(false);
    m_editor = new InlineEdit(*parent(), rect(), trimmedRight(std::string(text)), selectAll, chars());
    std::weak_ptr<void> alive = aliveToken();
    Connector::connect(m_editor->editFinished, [this, alive](const std::optional<std::string>& result) {
        // The editor may finish after this control is gone, so the token is checked before any
        // member is used. An empty result leaves the text as it was.
        if (alive.expired())
            return;
        m_editor = nullptr;
        if (result)
            changeText(*result);
    });
}

void MidiString::updateSynth()
{
    MidiDevice* dev = device();
    if (dev == nullptr)
        return;
    const std::string out = SevenBitText(text());
    const ParamInfo& p = info.param;
    // Positions past the end are sent as spaces, so a shorter name overwrites the whole old one:
    // "Pad" in 8 characters sends five spaces after it.
    const auto charAt = [&](int i) { return i < int(out.size()) ? int(static_cast<unsigned char>(out[std::size_t(i)])) : 0x20; };
    if (p.hasAddress()) {
        for (int i = 0; i < chars(); ++i) {
            ParamInfo at = p;
            at.address = p.address + i;
            at.size = 1;
            sendParamChange(at, charAt(i), false);
        }
        // Reads the name back after writing; the answers arrive in onReceive and replace what is
        // shown.
        for (int i = 0; i < chars(); ++i) {
            ParamInfo at = p;
            at.address = p.address + i;
            requestParam(at);
        }
    }
    // Runs in addition to the address writes if the parameter has both. Each character has its own
    // NRPN number, counted up from the first.
    if (p.nrpn != -1)
        for (int i = 0; i < chars(); ++i) {
            ParamInfo at = p;
            at.nrpn = p.nrpn + i;
            sendNrpn(at, charAt(i));
        }
}

void MidiString::MidiReceive()
{
    const ParamInfo& p = info.param;
    // A string that has only NRPN numbers is not requested.
    if (!p.hasAddress())
        return;
    for (int i = 0; i < chars(); ++i) {
        ParamInfo at = p;
        at.address = p.address + i;
        requestParam(at);
    }
}

void MidiString::onReceive(MidiInPort&, const Sysex& message)
{
    const ParamInfo& p = info.param;
    if (!p.hasAddress())
        return;
    for (int i = 0; i < chars(); ++i) {
        ParamInfo at = p;
        at.address = p.address + i;
        at.size = 1;
        // Each position is looked up on its own, so a message holding part of the name changes
        // just those characters; -1 means the position is not in it.
        const int c = message.getParameterData(at);
        if (c != -1)
            setChar(i, c);
    }
}

void MidiString::setParamsIter(const Iter& iter)
{
    info.param.parseItAddress(iter);
}

void MidiString::onKeyDown(const KeyEvent& e)
{
    if (info.readonly)
        return;
    if (e.key == Key::Return || e.key == Key::Enter || e.key == Key::F1 + 1) {
        e.handled = true;
        edit(text(), true);
    } else if (e.key == Key::Delete) {
        e.handled = true;
        // Clears the name in the instrument at once, without opening the editor.
        changeText(std::string());
    }
}

void MidiString::onChar(const CharEvent& e)
{
    if (info.readonly || e.ch <= 0x20 || e.ch > 0x7E)
        return;
    e.handled = true;
    // The typed character replaces the old text and is left unselected, so further typing
    // continues after it. Space does not start an edit.
    edit(std::string(1, char(e.ch)), false);
}

void MidiString::onMouseDown(const MouseEvent& e)
{
    // Comes before the readonly test, so a read-only caption still reports its clicks.
    if (info.small) {
        e.handled = true;
        if (Panel* p = panel())
            p->onValueChanged(this, 0, 1);
        return;
    }
    if (info.readonly)
        return;
    e.handled = true;
    edit(text(), true);
}

void MidiString::draw(ui::Painter& painter, ui::Rect r)
{
    const ColorSettings& cs = colorSettings();
    if (isDeleted()) {
        cs.fillDeleted(painter, r);
        return;
    }
    const bool active = !isGrayed();
    if (info.small)
        cs.drawHeader(painter, r, std::nullopt);
    else
        cs.drawBox(painter, r, isFocused(), isHovered(), active);
    const std::string shown = displayText ? displayText() : text();
    if (shown.empty()) {
        // The tip reads m_clipped, so the flag has to be reset here as well; otherwise it would
        // keep the state of an earlier, longer text.
        m_clipped = false;
        return;
    }
    ui::Font f = font();
    if (info.small) {
        f = f.adjustedf(0.8f).weighted(300);
        const float inset = float(int(2 * scaleUIX()));
        const ui::Rect area{r.x + inset, r.y, std::max(0.0f, r.width - 2 * inset), r.height};
        Color c = cs.captionTextColor();
        if (!active)
            c.setAlpha(96);
        painter.setFont(f);
        m_clipped = GetTextWidthF(1.0f, f, shown) > area.width;
        cs.drawCaptionText(painter, area, shown, c, false, ui::TextAlign(ui::Left | ui::VCenter), {});
        return;
    }
    if (info.bold)
        f = f.weighted(300);
    const ui::Rect area =
        ui::ValueFieldTextRect(*this, r, r.x + float(uixMetric(7)), r.x + r.width - float(uixMetric(8)));
    m_clipped = GetTextWidthF(1.0f, f, shown) > area.width;
    ui::DrawValueFieldText(painter, *this, area, shown, active, f);
}
