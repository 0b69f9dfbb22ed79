// The appearance settings as a hand-edited settings file may hold them: the
// theme, the font ("face;size;weight"), the colour scheme of the main colour
// set and another set, and the thirteen colours of both sets, loaded as the
// program loads them at start and as the appearance dialog shows them.
// Input: eight little-endian int32 (theme, font scheme, two colour schemes,
// then the colours of set 0 and 1 in turn as far as the input goes), up to
// the first NUL byte; after it the font text.
#include "core/CoreApp.h"
#include "fuzz/FuzzSupport.h"
#include "ui/Application.h"
#include "ui/ThemeList.h"
#include "ui/UserColorSettings.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Application& application()
{
    static Application* const app = [] {
        setenv("XDG_CONFIG_HOME", fuzz::folder().c_str(), 1);
        auto* a = new Application;
        CoreApp::markGuiThread();
        return a;
    }();
    return *app;
}

int32_t takeInt(const uint8_t*& data, size_t& size)
{
    uint32_t v = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return static_cast<int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Application& app = application();
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\0');
    const std::string font = cut == std::string_view::npos ? std::string() : std::string(all.substr(cut + 1));
    size_t intBytes = cut == std::string_view::npos ? size : cut;

    const int32_t theme = takeInt(data, intBytes);
    const int32_t fontScheme = takeInt(data, intBytes);
    const int32_t scheme = takeInt(data, intBytes);
    const int32_t otherScheme = takeInt(data, intBytes);
    app.writeProfileInt("Appearance", "theme", theme);
    app.writeProfileString("Appearance", "font", font);
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < ui::ColorCount; ++i) {
            const std::string section = "Color" + std::to_string(set);
            const std::string key = (i < 10 ? "color0" : "color") + std::to_string(i);
            if (intBytes > 0)
                app.writeProfileInt(section, key, takeInt(data, intBytes));
            else
                app.writeProfileString(section, key, "");
        }

    app.loadAppearance(ui::DefaultTheme(), fontScheme % 8);
    app.setUserColors({});
    app.loadColors(scheme % 20, {{"Other", otherScheme % 20}});
    (void)ui::ThemeName(app.theme());
    (void)ui::FindFontScheme(app.font());
    for (int set = 0; set < 2; ++set)
        if (const UserColorSettings* colours = app.userColorSet(set)) {
            (void)colours->storedColors();
            (void)colours->toString();
        }
    return 0;
}
