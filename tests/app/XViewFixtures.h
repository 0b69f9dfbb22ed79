#pragma once
// A document view with a tool bar and a status bar, as the main window
// builds it, over an application MIDI object whose device describes the
// keybank panel and whose preview synthesizer is the real one.
#include "app/ArpListView.h"
#include "app/KeybankListView.h"
#include "app/PatchListView.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "app/XView.h"
#include "audio/WaveSynth.h"
#include "core/CoreApp.h"
#include "core/IniFile.h"
#include "core/MessageBoxes.h"
#include "core/NoteNames.h"
#include "editor/MidiCtrl.h"
#include "editor/Panel.h"
#include "editor/PianoCtrl.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/TempDir.h"
#include "ui/InputState.h"
#include "ui/NComposite.h"
#include "ui/Painter.h"
#include "ui/ProgressDlg.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace viewtest {

// The text of a source file of the repository.
inline std::string sourceText(const std::string& relative)
{
    std::ifstream in(std::string(FERROWIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// theMidiApp() while it lives: the instrument description of the program
// and the preview synthesizer.
class TestApp : public SynthApp
{
public:
    TestApp()
    {
        auto device = std::make_unique<testsupport::FakeMidiDevice>();
        device->addXml(sourceText("resources/device-src/Ferrowin.xml"));
        // The value tables every device reads from its resource, when the
        // test runs without the built resources.
        if (!device->ini().sections.contains("Notes"))
            device->addIni(sourceText("resources/device-src/midi-data.ini"));
        m_device = std::move(device);
        setDevice(std::make_unique<WaveSynth>());
    }
};

class Keys
{
public:
    explicit Keys(int keys) { m_old = SetInputStateBackend({[keys] { return keys; }, {}}); }
    ~Keys() { SetInputStateBackend(std::move(m_old)); }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

private:
    InputStateBackend m_old;
};

class TestView : public XView
{
public:
    TestView()
    {
        templates.push_back(DocTemplate(1, "User", {"X7U"}, "", ""));
        templates.push_back(DocTemplate(3, "Backup", {"X7A"}, "", ""));
        toolBar = new ToolBar(*this, ToolBar::Small);
        statusBar = new StatusBar(*this);
        createLayout();
        setWindowSize({1100, 800});
    }

    WaveListView* waves() const { return waveList->native(); }
    KeybankListView* keybanks() const { return keybankList->native(); }

    // After the test changed the document: as after a load.
    void refresh()
    {
        updateView(true);
        onDocumentChanged();
    }
    void selectWaveRow(int row)
    {
        waves()->setCurSel(row, {});
        waves()->flushSelectionChanged();
    }
    void selectKeybankRow(int row)
    {
        keybanks()->setCurSel(row, {});
        keybanks()->flushSelectionChanged();
    }
    // Paints the keybank panel and the wave display.
    void paintAll()
    {
        ui::Painter painter;
        for (ui::Widget* w : {static_cast<ui::Widget*>(keybankPanel), static_cast<ui::Widget*>(waveEditor)}) {
            const ui::Rect r = w->rect();
            w->draw(painter, {0, 0, r.width, r.height});
        }
        for (IMidiCtrl* c : keybankPanel->controls())
            if (auto* widget = dynamic_cast<ui::Widget*>(c))
                widget->draw(painter, {0, 0, 60, 60});
    }
};

inline XS_Keybank* makeKeybank(int low, int high, int root, int frames = 2000)
{
    auto* k = new XS_Keybank;
    for (int i = 0; i < frames; ++i) {
        const int v = int(20000 * ((i % 200) - 100) / 100);
        k->audio.left.push_back(static_cast<unsigned char>(v & 0xFF));
        k->audio.left.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    k->note_lo = uint8_t(low);
    k->note_hi = uint8_t(high);
    k->note_center = uint8_t(root);
    k->start_point = 0;
    k->loop_point = uint32_t(frames / 2);
    k->end_point = uint32_t(frames);
    return k;
}

class XViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreApp::markGuiThread();
        CoreApp::runPendingTasks();
        app = std::make_unique<TestApp>();
    }
    void TearDown() override
    {
        close();
        app.reset();
        CoreApp::runPendingTasks();
    }

    // A new view with a new document of the kind (1 user file, 3 backup).
    TestView& open(int kind)
    {
        close();
        view = std::make_unique<TestView>();
        view->newView(kind);
        return *view;
    }
    void close()
    {
        view.reset();
        CoreApp::runPendingTasks();
    }

    // Fills the slot of a bank with a named waveform with keybanks of the
    // key ranges.
    struct Range
    {
        int low, high, root = -1; // root -1: the low key
    };
    XS_Wave* addWave(TestView& v, int bank, int slot, const std::string& name, std::vector<Range> ranges)
    {
        X7_Document* doc = v.xdoc();
        XS_Wave* wave = doc->waves.createBank(bank)->items[size_t(slot)];
        wave->setLocation(bank, slot, doc->model);
        wave->setName(name);
        for (const Range& r : ranges)
            wave->addKeybank(makeKeybank(r.low, r.high, r.root < 0 ? r.low : r.root));
        return wave;
    }

    std::string root() const { return dir.path().string(); }
    static int countEntries(const std::string& folder)
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }
    static int countFiles(const std::string& folder)
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestView> view;
    testsupport::TempDir dir;
    qv::ScopedRecordingMessageBoxes boxes;
};

} // namespace viewtest
