// Panel descriptions (the sections of a device description) through
// Panel::loadSection and a tab panel's load, in a window without a display.
// The first byte picks the section, the panel's direction and the flags;
// the rest is the description document.
#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "core/XmlElement.h"
#include "editor/Panel.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/Window.h"

#include <optional>
#include <string>

namespace {

// Hands the panels the spying device; every panel callback does nothing.
class Synth : public SynthApp
{
public:
    explicit Synth(MidiDevice* d) : midi(d) {}
    MidiDevice* device() const override { return midi; }
    MidiDevice* midi;
};

struct Setup
{
    Setup()
    {
        CoreApp::markGuiThread();
        device.spy = true;
        device.connectModel("Zodover");
        window.emplace();
        window->setWindowSize({400, 300});
    }
    testsupport::HeadlessWindows natives;
    testsupport::FakeMidiDevice device;
    Synth synth{&device};
    std::optional<ui::Window> window;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup* const setup = new Setup;
    const size_t choice = fuzz::takeChoice(data, size, 3 * 2 * 2);
    static const char* const sections[] = {"Main", "Loop", "Other"};
    const std::string section = sections[choice % 3];
    const ui::Direction direction = (choice / 3) % 2 ? ui::Horizontal : ui::Vertical;
    const std::string flags = (choice / 6) % 2 ? "drum" : "";

    setup->device.xml().root.reset();
    setup->device.xml().addString(std::string(reinterpret_cast<const char*>(data), size));
    {
        Panel panel(*setup->window, &setup->device, direction);
        panel.loadSection(section, Iter(), flags);
        panel.onLoad();
        panel.setRect({0, 0, 300, 300});
        panel.MidiReceive();
    }
    {
        TabPanel tabs(*setup->window);
        tabs.device = &setup->device;
        tabs.loadSection(section, Iter(), "");
        tabs.setRect({0, 0, 300, 300});
        (void)tabs.tabWidth(0);
    }
    setup->device.sent.clear();
    CoreApp::runPendingTasks();
    return 0;
}
