#pragma once
// The widget that shows the waveform of one keybank with its start, loop and
// end markers, zooms and scrolls through it and auditions it through a
// preview voice of its own. Editable (the sample editor): a status line, a
// scroll bar, marker dragging, panning, wheel and keys. Display only (the
// document view): a framed wave; a click positions the playback and a double
// click asks for the sample editor.
//
// The widget owns the edited audio as doubles in its voice's Wave;
// getAudioWave writes it back as integer PCM. The owner adds `source` to the
// audio mixer and removes it before the widget goes.
#include "audio/AudioWave.h"
#include "audio/SampleSource.h"
#include "core/Color.h"
#include "core/Signal.h"
#include "core/Timer.h"
#include "ui/Plotter.h"
#include "ui/ScrollBar.h"
#include "ui/Widget.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <optional>

class XS_Keybank;

class WaveEditor : public ui::Widget
{
public:
    enum Points { Start = 0, Loop = 1, End = 2 };

    WaveEditor(ui::Window& window, bool editable);
    ~WaveEditor() override;

    qv::signal<> contextMenu;
    qv::signal<> doubleClicked;
    // (start, loop, end) after every point change.
    qv::signal<int, int, int> pointsChanged;
    qv::signal<> waveChanged;
    qv::signal<> pointDragged;

    SampleSource source;

    // ---- Audio ------------------------------------------------------------------
    // fineTune in semitones.
    void setAudioWave(const AudioWave& wave, int rootKey, double fineTune, int start, int loop, int end);
    void setNoWave();
    // A keybank's audio with its points, root key and fine tune; no wave
    // for none, for a compressed keybank and for one without a whole frame.
    void setKeybank(const XS_Keybank* keybank);
    // Writes the edited wave back at out's bit depth (8 or 16).
    void getAudioWave(AudioWave& out) const;
    int frameCount() const;

    // ---- Points -----------------------------------------------------------------
    int startPoint() const { return m_points[Start]; }
    int loopPoint() const { return m_points[Loop]; }
    int endPoint() const { return m_points[End]; }
    void setStartPoint(int v) { setPoint(Start, v); }
    void setLoopPoint(int v) { setPoint(Loop, v); }
    void setEndPoint(int v) { setPoint(End, v); }
    void setPoint(Points p, int frame);

    // ---- Playback and edits -------------------------------------------------------
    void togglePlay(bool loop, bool fromLoop);
    bool isPlaying() const;
    void reverse();
    void trim();

    // ---- View window ----------------------------------------------------------------
    void zoom(int steps, int centre);
    void zoomIn();
    void zoomOut();
    void zoomTo(int frame);
    void centerTo(int frame);
    void fit();
    // Shows the frames [first, last], moved inside the wave keeping the
    // length; every view change above ends here.
    void setWindow(int first, int last);
    int firstFrame() const { return m_scroller.first(); }
    int lastFrame() const { return m_scroller.last(); }
    const ui::Scroller<ui::Horizontal>& scroller() const { return m_scroller; }
    bool isEditable() const { return m_editable; }
    ui::Rect waveRect() const { return m_waveRect; }
    int dragMode() const { return m_dragMode; }
    int playPosition() const { return m_playPosition.load(); }

    // Pixel and frame mapping of the wave area.
    int frameAt(float x) const;
    int pixelOf(int frame) const;
    // The marker at pixel x (end, loop, start in this order), or -1.
    int markerAt(float x) const;
    // The status line of the editable layout.
    std::string statusText() const;

    // ---- Widget -------------------------------------------------------------------------
    bool hasCursor() const override;
    void onMouseMove(const MouseEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onResize(ui::Size size) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;

protected:
    // ---- For the editing subclass (the sample editor's commands) ----------------
    // After an edit of the wave in place: the cached outlines dropped and the
    // view's contents sized to the new frame count.
    void waveEdited()
    {
        dropOutlines();
        m_scroller.setContents(frameCount());
    }

private:
    void dropOutlines();
    void positionPlayback(int frame);
    void onTimer();
    void drawChannel(ui::Painter& painter, ui::Rect area, int channel);

    ui::Scroller<ui::Horizontal> m_scroller;
    ui::Rect m_waveRect{0, 0, 0, 0};
    float m_xFirst = 0;
    float m_xLast = 0;
    bool m_editable;
    int m_bitsPerSample = 16;
    std::array<std::optional<ui::Path>, 2> m_outlines;
    std::array<int, 3> m_points{0, 0, 0};
    std::array<Color, 3> m_pointColors;
    Color m_playColor;
    int m_dragMode = 4;
    int m_panAnchor = 0;
    ui::Rect m_barFrame{0, 0, 0, 0};
    Timer m_timer;
    std::atomic<int> m_playPosition{-1};
    // Expires when the widget goes; repaints posted by the timer hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
