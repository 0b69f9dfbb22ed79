#pragma once
// Piano: lays out, paints and hit-tests an on-screen keyboard over the MIDI
// keys 0-127 inside a rectangle its owner passes in, and keeps the state of
// every key (sounding velocity, selection, key data). It is no widget: the
// owner repaints after a change.
#include "core/Color.h"
#include "midi/MidiValue.h"
#include "ui/Geometry.h"
#include "ui/Layout.h"

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {
class Painter;
class Scaler;
} // namespace ui

class Piano
{
public:
    struct PianoKey
    {
        double velocity = 0;
        bool selected = false;
        std::unordered_map<int, int> data;
    };

    // `firstKey` is a C (a multiple of 12).
    Piano(const ui::Scaler& scaler, int firstKey, int lastKey);

    static bool IsKeyValid(int key) { return key >= 0 && key <= 127; }
    static bool IsKeyWhite(int key);
    static bool IsKeyBlack(int key);

    // ---- key state (invalid keys are ignored; they have no state) ----
    double keyVelocity(int key) const;
    void setKeyVelocity(int key, MidiValue velocity);
    void resetKeyVelocities();
    bool isKeySelected(int key) const;
    void selectKey(int key);
    void unselectKey(int key);
    void toggleKeySelection(int key);
    void selectAll();
    void clearSelection();
    std::vector<int> selectedKeys() const;
    void setKeyData(int key, int dataClass, int value);
    void resetKeyData(int dataClass);
    // The key's value in a data class; 0 when unset.
    int keyData(int key, int dataClass) const;

    // ---- colours ----
    void setColors(Color white, Color black);
    void setPressedColors(Color white, Color black);
    void setSelectionColors(Color white, Color black);
    // Grows the table with the plain key colours up to the class.
    void setDataColors(int dataClass, Color white, Color black);
    std::pair<Color, Color> dataColors(int dataClass) const;

    // ---- geometry, in pixels ----
    int whiteKeyWidth() const;
    int pianoWidth() const;
    int blackWidth() const;
    float keyHeight(int key, float height) const;
    static int whiteIndex(int key);
    static int keyIndex(int whiteKey);
    static int keyToWhiteKey(int key);
    static int whiteKeyToKey(int whiteKey);
    int whitePos(int key) const;
    static int blackKeyOffset(int key);
    ui::Rect keyRect(ui::Rect area, int key) const;
    int hitTest(ui::Rect area, ui::Point point) const;
    void draw(ui::Painter& painter, ui::Rect area) const;

    int firstKey;
    int lastKey;
    int rangeLow;
    int rangeHigh;
    ui::DynValue whiteWidth{4};
    int keyGap = 1;
    float blackHeight = 0.68f;

private:
    void fillKey(ui::Painter& painter, ui::Rect area, int key) const;

    const ui::Scaler& m_scaler;
    std::array<PianoKey, 128> m_keys{};
    Color m_colors[2];
    Color m_outOfRange[2];
    Color m_pressed[2];
    Color m_selection[2];
    std::vector<std::pair<Color, Color>> m_dataColors;
};
