// The recent-file list as a hand-edited settings file may hold it (";"
// between the entries, "\;" for a ";" of an entry): read as the File menu
// reads it, every entry normalised, titled and compacted for the "File not
// found" question, then stored back and read again.
#include "core/CoreApp.h"
#include "core/Paths.h"
#include "fuzz/FuzzSupport.h"
#include "ui/MruMenu.h"

#include <cstdlib>
#include <string>

namespace {

CoreApp& application()
{
    static CoreApp* const app = [] {
        setenv("XDG_CONFIG_HOME", fuzz::folder().c_str(), 1);
        auto* a = new CoreApp;
        CoreApp::markGuiThread();
        return a;
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CoreApp& app = application();
    const size_t slots = 1 + fuzz::takeChoice(data, size, 16);
    app.writeProfileString("", "MRU", std::string(reinterpret_cast<const char*>(data), size));
    ui::MruFileMenu menu(static_cast<int>(slots), "MRU");
    ui::MruMenu::List list = menu.fromRegistry();
    for (const std::string& entry : list) {
        (void)menu.mruItemTitle(entry);
        (void)GetCompactPath(entry);
    }
    menu.toRegistry(list);
    (void)menu.fromRegistry();
    return 0;
}
