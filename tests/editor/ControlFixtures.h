#pragma once
// Doubles for the MIDI control tests: a panel and a tab panel that record
// what the controls report, a synthesizer application that records the
// edits, and a fixture with a spying device, a headless window and a
// modifier-key state the test sets.
#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "editor/MidiCtrl.h"
#include "editor/Panel.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/ui/EventMakers.h"
#include "ui/InputState.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ctrltest {

using uitest::key;
using uitest::mouse;

// One journal for everything a test watches, in the order it happened.
using Journal = std::vector<std::string>;

class FakePanel : public Panel
{
public:
    FakePanel(ui::Window& window, MidiDevice* device, ui::Direction direction, Journal& log,
              AbstractPanel* parent = nullptr)
        : Panel(window, device, direction, parent), journal(log)
    {
    }
    void onValueChanged(IMidiCtrl* control, int value, int which) override
    {
        journal.push_back("changed " + std::to_string(value) + " " + std::to_string(which));
        Panel::onValueChanged(control, value, which);
    }
    void onValueUpdated(IMidiCtrl* control, int value, int which) override
    {
        journal.push_back("updated " + std::to_string(value) + " " + std::to_string(which));
        Panel::onValueUpdated(control, value, which);
    }
    void changeEnabling(IMidiCtrl*) override { journal.push_back("enabling"); }
    void requestGroup(int group) override { journal.push_back("requestGroup " + std::to_string(group)); }

    Journal& journal;
};

class FakeTabPanel : public TabPanel
{
public:
    using TabPanel::TabPanel;
    std::pair<int, ui::Rect> hitTest(ui::Point p) const override
    {
        for (const auto& [index, slot] : slots)
            if (slot.contains(p))
                return {index, slot};
        return {-1, ui::Rect{}};
    }
    Panel* focusedPanel() const override { return focused ? focused : TabPanel::focusedPanel(); }

    std::vector<std::pair<int, ui::Rect>> slots;
    Panel* focused = nullptr;
};

class FakeSynthApp : public SynthApp
{
public:
    explicit FakeSynthApp(Journal& log) : journal(log) {}
    void beginEditParam(int index) override { journal.push_back("begin " + std::to_string(index)); }
    void onEditParam(int index, int value) override
    {
        journal.push_back("synth " + std::to_string(index) + " " + std::to_string(value));
    }
    void endEditParam(int index) override { journal.push_back("end " + std::to_string(index)); }
    void onValueChanged(IMidiCtrl*, int value, int which) override
    {
        journal.push_back("app changed " + std::to_string(value) + " " + std::to_string(which));
    }
    void onPanelFocused(Panel*) override { journal.push_back("app focused"); }
    // The panel life cycle and requests, kept apart from the journal.
    void onPanelClose(AbstractPanel*) override { events.push_back("close"); }
    void onPanelReceive(Panel*) override { events.push_back("receive"); }
    void onTabPanelMenu(TabPanel*, int tab) override { events.push_back("tab menu " + std::to_string(tab)); }
    // The MIDI device the application hands out (dialogs take it); its own
    // when null.
    MidiDevice* device() const override { return midiDevice != nullptr ? midiDevice : MidiApp::device(); }
    MidiDevice* midiDevice = nullptr;
    std::vector<std::string> events;
    void onPanelMenu(Panel*) override { journal.push_back("app menu"); }
    void onPanelDoubleClicked(Panel*) override { journal.push_back("app double"); }
    void onPanelDrop(AbstractPanel*, const qv::vector<int>& items, int position) override
    {
        std::string text = "app drop";
        for (int i : items)
            text += " " + std::to_string(i);
        journal.push_back(text + " at " + std::to_string(position));
    }

    Journal& journal;
};

// The modifier keys and mouse buttons the controls read, set by the test.
struct InputState
{
    InputState()
    {
        m_old = SetInputStateBackend({[this] { return keys; }, [this] { return buttons; }});
    }
    ~InputState() { SetInputStateBackend(std::move(m_old)); }
    int keys = 0;
    int buttons = 0;

private:
    InputStateBackend m_old;
};

class ControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CoreApp::markGuiThread();
        CoreApp::runPendingTasks();
        device.spy = true;
        app.midiDevice = &device;
        window.emplace();
        window->setWindowSize({400, 300});
    }
    void TearDown() override
    {
        CoreApp::runPendingTasks();
        panels.clear();
        window.reset();
        CoreApp::runPendingTasks();
    }

    FakePanel& makePanel(ui::Direction direction = ui::Vertical, AbstractPanel* parent = nullptr)
    {
        panels.push_back(std::make_unique<FakePanel>(*window, &device, direction, journal, parent));
        return *panels.back();
    }
    // The device's recorded kinds, then forgets them.
    std::vector<std::string> takeSent()
    {
        std::vector<std::string> k = device.kinds();
        device.sent.clear();
        return k;
    }
    static void drain() { CoreApp::runPendingTasks(); }
    // Runs the GUI tasks until `done` holds or the limit passes.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    Journal journal;
    FakeSynthApp app{journal};
    testsupport::FakeMidiDevice device;
    InputState input;
    testsupport::HeadlessWindows natives;
    std::optional<ui::Window> window;
    std::vector<std::unique_ptr<FakePanel>> panels;
};

// A description document: the sections (and templates) inside a root.
inline std::string descriptionXml(const std::string& body)
{
    return "<root>" + body + "</root>";
}

// The addresses of the recorded requests, in order.
inline std::vector<int> requestedAddresses(const testsupport::FakeMidiDevice& device)
{
    std::vector<int> out;
    for (const auto& m : device.sent)
        if (m.kind == "request")
            out.push_back(m.address);
    return out;
}

// A parameter at a three-byte address.
inline ParamInfo addressed(int address, int min = 0, int max = 127, uint8_t size = 1)
{
    ParamInfo p;
    p.address = address;
    p.size = size;
    p.min = min;
    p.max = max;
    return p;
}

} // namespace ctrltest
