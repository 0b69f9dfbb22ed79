// Loading a tab panel of 16 stacked panels with 40 controls each from a
// description, in a headless window.
#include "core/CoreApp.h"
#include "core/XmlElement.h"
#include "editor/Panel.h"
#include "tests/support/FakeMidiDevice.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measures building a tab panel from an XML description held by a fake device. The description has
// a single inner section with 40 controls, and tab_count asks for 16 tabs. The device and window
// are set up once, while each iteration creates, loads and destroys its own TabPanel.
std::string description()
{
    std::string controls;
    for (int k = 0; k < 40; ++k) {
        const std::string tag = k % 4 == 0 ? "knob" : k % 4 == 1 ? "edit" : k % 4 == 2 ? "check" : "combo";
        char address[16];
        // Gives each control its own address: k = 39 becomes "31xx27".
        std::snprintf(address, sizeof address, "31xx%02X", k);
        controls += "<" + tag + " title=\"C" + std::to_string(k) + "\" address=\"" + address + "\"/>";
    }
    return "<root><section name=\"Parts\" title=\"Part\" tab_count=\"16\"><section title=\"Part xx\">" + controls +
           "</section></section></root>";
}

void BM_LoadTabPanel(benchmark::State& state)
{
    CoreApp::markGuiThread();
    testsupport::HeadlessWindows natives;
    testsupport::FakeMidiDevice device;
    device.xml().addString(description());
    ui::Window window;
    for (auto _ : state) {
        TabPanel tabs(window);
        tabs.device = &device;
        benchmark::DoNotOptimize(tabs.loadSection("Parts", Iter(), ""));
        // Runs the pending tasks while the panel still exists, and counts them in the time.
        CoreApp::runPendingTasks();
    }
    state.SetItemsProcessed(state.iterations() * 16 * 40);
}
BENCHMARK(BM_LoadTabPanel)->Unit(benchmark::kMillisecond);

} // namespace
