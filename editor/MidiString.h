#pragma once
// MidiString: the name field of the editor panels (kind 5). One character
// parameter per address (and NRPN number); the name is shown in a box and
// edited in place, and a committed name goes out padded with spaces to its
// length, as 7-bit text, followed by a request of every character.
#include "editor/MidiCtrl.h"

#include <functional>
#include <string>
#include <string_view>

class InlineEdit;

// The 7-bit form of a text for the instrument: a UTF-8 sequence becomes one
// "?", a stray continuation byte ends the text, a sequence cut by the end
// of the text stops there.
std::string SevenBitText(std::string_view text);

class MidiString : public MidiCtrl<ui::Widget, ItemType::String, StringInfo>
{
public:
    MidiString(ui::Window& window, IMidiDeviceClient* client, const StringInfo& description);
    ~MidiString() override;

    // Puts a received character at a position (non-printable: a space);
    // nothing is sent.
    void setChar(int position, int c);
    // Shows (trailing spaces trimmed) and sends the text.
    void changeText(const std::string& text);
    void edit();
    void edit(std::string_view text, bool selectAll);
    // The open in-place editor, or null.
    InlineEdit* editor() const { return m_editor; }
    void updateSynth();
    bool isClipped() const { return m_clipped; }
    // What the drawing shows; the widget text by default.
    std::function<std::string()> displayText;

    void MidiReceive() override;
    void onReceive(MidiInPort& port, const Sysex& message) override;
    void setParamsIter(const Iter& iter) override;
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int accessibilityId() const override { return 3; }

private:
    int chars() const { return info.chars > 0 ? info.chars : 10; }
    void showText(std::string text);

    InlineEdit* m_editor = nullptr;
    bool m_clipped = false;
};
