#pragma once
// PianoCtrl: the on-screen keyboard widget over keys 0-127. The mouse plays
// keys (softly near the top of a key, fully near its bottom), a drag plays a
// glissando one key at a time, and with `selectable` clicks also edit the key
// selection (Control toggles, Shift extends from the anchor, Alt keeps it).
#include "core/Color.h"
#include "core/Signal.h"
#include "editor/Piano.h"
#include "midi/MidiValue.h"
#include "ui/Widget.h"

class PianoCtrl : public ui::Widget
{
public:
    PianoCtrl(int whiteWidthUnits, float heightRatio, ui::Window& window);
    ~PianoCtrl() override;

    // (on, key, velocity) whenever a key starts or stops sounding here.
    qv::signal<bool, int, MidiValue> noteChanged;
    // The key under the pointer when the button is released.
    qv::signal<int> keyClicked;

    Piano piano;
    float heightRatio;
    Color pianoColor;
    int mouseKey = -1;
    int anchorKey = -1;
    bool selectable = false;

    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultWidth() const override;
    int defaultHeight() const override;

    void setPianoColor(Color color);
    // Sounds the key with the velocity, releasing it first when it sounds;
    // 0 only releases. No repaint.
    void playNote(int key, MidiValue velocity);
    // The velocity of a click at widget height y on the key: 1.2 y over the
    // key's height, within 0.1..1.
    MidiValue calcVelocity(int key, int y) const;
    // The selection becomes the keys from the anchor (or 0) to the key.
    void extendSelection(int key);

private:
    ui::Rect localArea() const;
    void releaseKey(int key);
};
