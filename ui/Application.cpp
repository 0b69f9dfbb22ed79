/*
 * Holds the state shared by the whole application and passes platform work to replaceable
 * functions. Window lists, the modal loop and quitting go through the AppShell; a function missing
 * there makes its call do nothing, give an empty list or take a fallback. The shell must be set
 * before an Application is constructed if its init is to run. Theme, font and colour sets are read
 * from the profile by the load methods, changed through the setters and written back by
 * storeAppearance() and by the colour sets themselves.
 */
#include "ui/Application.h"

#include "ui/AboutDlg.h"
#include "ui/AppearanceDlg.h"
#include "ui/ColorSettings.h"
#include "ui/DocumentWindow.h"
#include "ui/ProfileColor.h"
#include "ui/ThemeList.h"
#include "ui/UIX.h"
#include "ui/UserColorSettings.h"
#include "ui/Window.h"

#include "core/Formatter.h"
#include "core/ProductInfo.h"
#include "core/TextConversions.h"

#include "core/OSServices.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace {
// Created on first use, so the shell can be set before an Application exists, whatever the order
// of static initialisation. The three hooks below work the same way.
AppShell& shell()
{
    static AppShell s;
    return s;
}
Application* g_application = nullptr;

std::function<void()>& versionRequest()
{
    static std::function<void()> request;
    return request;
}

Application::SplashMaker& splashMaker()
{
    static Application::SplashMaker maker;
    return maker;
}

std::function<void(const ui::Font&)>& defaultFontHook()
{
    static std::function<void(const ui::Font&)> hook;
    return hook;
}

// One pass of the GUI thread's tasks and native events.
void pumpOnce()
{
    CoreApp::repeatProcessEvents(0);
}
} // namespace

bool ApplicationDelegate::appInit()
{
    // Without an application there is nothing to load, and the start still counts as successful.
    if (Application* app = Application::instance())
        app->loadAppearance(ui::DefaultTheme(), 0);
    return true;
}

// Returns the previous shell, so that a caller can put it back later.
AppShell SetAppShell(AppShell s)
{
    AppShell old = std::move(shell());
    shell() = std::move(s);
    return old;
}

Application::Application()
{
    // Registered before init runs, so that init can already find the application through
    // instance().
    g_application = this;
    m_rightsNotice = product::kRightsNotice;
    m_productPage = product::kProductPage;
    m_contactEmail = product::kContactEmail;
    if (shell().init)
        shell().init();
    // Comes after init, so a default font hook installed there receives this font.
    setFont(ui::GetFontScheme(0).font);
}

Application::~Application()
{
    // The splash is a window and so goes before the shell shuts down.
    closeSplash();
    if (shell().shutdown)
        shell().shutdown();
    m_userColors.clear();
    m_colorSetNames.clear();
    // The owned delegate goes while the application still exists: it stores
    // nothing here, but its parts may look the application up.
    m_ownedDelegate.reset();
    // Another application may have registered itself since; its pointer is left in place.
    if (g_application == this)
        g_application = nullptr;
}

void Application::installDelegate(std::unique_ptr<ApplicationDelegate> delegate)
{
    // This assignment destroys a delegate installed earlier.
    m_ownedDelegate = std::move(delegate);
    m_delegate = m_ownedDelegate.get();
}

std::string Application::title() const { return AppTitle(); }

// Queues the command instead of running it, so the caller returns before the window handles it.
void Application::postCommand(ui::Window& window, int id)
{
    ui::Window* target = &window;
    CoreApp::post([target, id] {
        // The window may have closed since: only a window still listed gets
        // the command.
        Application* app = Application::instance();
        if (!app)
            return;
        const auto list = app->windows();
        // The pointer is only compared here, not followed, so a closed window does no harm. A
        // shell without a window list gives an empty list, and the command is dropped.
        if (std::find(list.begin(), list.end(), target) == list.end())
            return;
        // A document being written takes the command once the write has ended.
        if (auto* documentWindow = dynamic_cast<DocumentWindow*>(target))
            documentWindow->whenNotSaving([target, id] { target->onCommand(id); });
        else
            target->onCommand(id);
    });
}

Application::SplashMaker Application::setSplashMaker(SplashMaker maker)
{
    return std::exchange(splashMaker(), std::move(maker));
}

// Replaces a splash already shown. Without a maker, or when the maker returns null, there is no
// splash and m_showsSplash is false.
void Application::showSplash(const std::string& image)
{
    closeSplash();
    if (splashMaker())
        m_splash = splashMaker()(image);
    m_showsSplash = m_splash != nullptr;
    if (CoreApp::isGuiThread())
        pumpOnce();
    // The pause lets further native events arrive for the second pass to handle. On another thread
    // only the pause takes place.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (CoreApp::isGuiThread())
        pumpOnce();
}

void Application::closeSplash()
{
    // Moved out first, so that code reached while the window is destroyed finds no splash and a
    // cleared flag.
    std::unique_ptr<ui::Window> splash = std::move(m_splash);
    m_showsSplash = false;
    splash.reset();
}

Application* Application::instance() { return g_application; }

// Blocks in the shell's modal loop; without one it returns at once. The result is 0 in both cases.
int Application::exec()
{
    if (shell().modalLoop)
        shell().modalLoop();
    // A run that ends before the splash's timed close takes the splash along.
    closeSplash();
    return 0;
}

void Application::quit()
{
    if (shell().quit)
        shell().quit();
}

void Application::requestQuit()
{
    if (shell().requestQuit)
        shell().requestQuit();
    else
        quit();
}

qv::vector<ui::Window*> Application::windows() const
{
    return shell().windows ? shell().windows() : qv::vector<ui::Window*>{};
}

qv::vector<ui::Window*> Application::mainWindows() const
{
    return shell().mainWindows ? shell().mainWindows() : qv::vector<ui::Window*>{};
}

ui::Window* Application::activeWindow() const
{
    for (ui::Window* w : windows())
        if (w->isWindowActivated())
            return w;
    return nullptr;
}

ui::Window* Application::activeMainWindow() const
{
    for (ui::Window* w : mainWindows())
        if (w->isWindowActivated())
            return w;
    return nullptr;
}

// Prefers the activated main window, then the first one the shell lists; null when there is none.
ui::Window* Application::currentMainWindow() const
{
    if (ui::Window* w = activeMainWindow())
        return w;
    const auto list = mainWindows();
    return list.empty() ? nullptr : list.front();
}

// Keeps each window once, the latest activated last: with A, B, C in the list, activating A gives
// B, C, A.
void Application::windowActivated(ui::Window* window)
{
    windowGone(window);
    m_activated.push_back(window);
}

void Application::windowGone(ui::Window* window)
{
    m_activated.erase(std::remove(m_activated.begin(), m_activated.end(), window), m_activated.end());
}

void Application::pushDialog(WindowId id) { m_dialogs.push_back(id); }

void Application::popDialog()
{
    if (!m_dialogs.empty())
        m_dialogs.pop_back();
}

// Removes a dialog that lies below the top one. With A, B, C on the stack, dropping A leaves B, C,
// while dropping C changes nothing.
void Application::dropDialog(WindowId id)
{
    if (m_dialogs.empty() || !id)
        return;
    // The top is popped only by its own dialog.
    const auto top = std::prev(m_dialogs.end());
    // Searches up to but not including the top, so reaching top means the id was not found below
    // it.
    const auto it = std::find(m_dialogs.begin(), top, id);
    if (it != top)
        m_dialogs.erase(it);
}

WindowId Application::activeDialogId() const { return m_dialogs.empty() ? nullptr : m_dialogs.back(); }

const ColorSettings& Application::systemColors() const
{
    return m_systemColors ? *m_systemColors : ColorSettings::defaultSettings();
}

void Application::setSystemColors(std::unique_ptr<ColorSettings> colors) { m_systemColors = std::move(colors); }

// Falls back in steps: a missing or null set gives the system colours, and these give the default
// settings when none were set. The reference points into an owned object and must not be kept
// across a replacement of the sets.
const ColorSettings& Application::userColors(int id) const
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_userColors.size() && m_userColors[id])
        return *m_userColors[id];
    return systemColors();
}

void Application::setUserColors(std::vector<std::unique_ptr<ColorSettings>> sets)
{
    m_userColors = std::move(sets);
    // Names and sets share their indexes, so both lists must have the same length. Three sets get
    // the names "Main", "" and "".
    m_colorSetNames.assign(m_userColors.size(), std::string());
    if (!m_colorSetNames.empty())
        m_colorSetNames[0] = "Main";
}

// ---- Appearance sets and their settings -------------------------------------------

namespace {
const char* const kAppearanceSection = "Appearance";
} // namespace

bool Application::setFont(const ui::Font& font)
{
    // Compared before m_font is overwritten. The hook below is called even when the unit stays the
    // same.
    const bool unitChanged = FontFactorUIX(font) != FontFactorUIX(m_font);
    m_font = font;
    if (defaultFontHook())
        defaultFontHook()(m_font);
    return unitChanged;
}

std::function<void(const ui::Font&)> Application::setDefaultFontHook(std::function<void(const ui::Font&)> hook)
{
    return std::exchange(defaultFontHook(), std::move(hook));
}

// False means either an unknown scheme, which leaves the font as it was, or a font that keeps the
// unit.
bool Application::setFontScheme(int scheme)
{
    if (scheme < 0 || scheme >= ui::FontScheme::Count)
        return false;
    return setFont(ui::GetFontScheme(scheme).font);
}

void Application::addColorSet(const std::string& name, std::unique_ptr<UserColorSettings> set)
{
    m_userColors.push_back(std::move(set));
    m_colorSetNames.push_back(name);
}

std::string Application::colorSetName(int k) const
{
    return k >= 0 && size_t(k) < m_colorSetNames.size() ? m_colorSetNames[size_t(k)] : std::string();
}

// Null for an index out of range and also for a set that is not a UserColorSettings.
UserColorSettings* Application::userColorSet(int k) const
{
    if (k < 0 || size_t(k) >= m_userColors.size())
        return nullptr;
    return dynamic_cast<UserColorSettings*>(m_userColors[size_t(k)].get());
}

void Application::loadAppearance() { loadAppearance(ui::DefaultTheme(), 0); }

// A stored theme that is not in the list gives way to the default theme. With a font scheme out of
// range the stored font is not read and the current font stays.
void Application::loadAppearance(int defaultTheme, int fontScheme)
{
    const int theme = readProfileInt(kAppearanceSection, "theme", defaultTheme);
    const auto themes = ui::ThemeList();
    m_theme = std::find(themes.begin(), themes.end(), theme) != themes.end() ? ui::Theme(theme)
                                                                              : ui::Theme(defaultTheme);
    if (fontScheme >= 0 && fontScheme < ui::FontScheme::Count)
        setFont(readProfileFont(kAppearanceSection, "font", ui::GetFontScheme(fontScheme).font));
}

void Application::loadColors(int scheme, const std::vector<std::pair<std::string, int>>& extra)
{
    auto main = std::make_unique<UserColorSettings>();
    main->loadColors(0, scheme);
    addColorSet("Main", std::move(main));
    // Set 0 is the main one, so the extra sets are numbered from 1 in their order. These numbers
    // equal the positions in the set list only if it was empty before, as addColorSet() appends.
    int n = 1;
    for (const auto& [name, s] : extra) {
        auto set = std::make_unique<UserColorSettings>();
        set->loadColors(n++, s);
        addColorSet(name, std::move(set));
    }
}

Color Application::readProfileColor(const std::string& section, const std::string& key, Color defaultColor) const
{
    // The 32 bits of the stored colour pass through a signed int: 0xFF000000 becomes -16777216 and
    // is cast back to the same bits here.
    return ColorFromStored(
        std::uint32_t(readProfileInt(section, key, int(ColorToStored(defaultColor)))));
}

void Application::writeProfileColor(const std::string& section, const std::string& key, Color color)
{
    writeProfileInt(section, key, int(ColorToStored(color)));
}

namespace {
// An optional '-' and decimal digits; anything else reads 0.
int strictInt(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size())
        return 0;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v cannot overflow: 1000000000 is still accepted, 1000000001
        // reads 0.
        if (v > 1000000000)
            return 0;
    }
    return int(negative ? -v : v);
}
} // namespace

// Reads "face;size;weight": "Arial;12;1" gives Arial, size 12, weight 700. A missing text, a wrong
// number of fields, an empty face or a size that is not positive gives the default font.
ui::Font Application::readProfileFont(const std::string& section, const std::string& key,
                                      const ui::Font& defaultFont) const
{
    const std::string text = readProfileString(section, key, std::string());
    if (text.empty())
        return defaultFont;
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(';', from);
        // The last piece is added before the loop ends, so a text without a semicolon gives one
        // part and a trailing semicolon adds an empty one.
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    if (parts.size() != 3)
        return defaultFont;
    const int size = strictInt(parts[1]);
    if (parts[0].empty() || size <= 0)
        return defaultFont;
    // 0, which also stands for an unreadable number, becomes 400 and 1 becomes 700; other values
    // are taken as they are.
    int weight = strictInt(parts[2]);
    if (weight == 0)
        weight = 400;
    else if (weight == 1)
        weight = 700;
    std::string face = parts[0];
    // A face that begins with a dot is replaced by the scheme font face. The empty face was
    // rejected above, so face[0] exists.
    if (face[0] == '.')
        face = ui::SchemeFontFace();
    return ui::Font(face, size, weight);
}

void Application::writeProfileFont(const std::string& section, const std::string& key, const ui::Font& font)
{
    // Must keep the three fields and their order, as readProfileFont() rejects any other count.
    writeProfileString(section, key, qv::sprintf("%s;%d;%d", font.face, font.size, font.weight));
}

void Application::storeAppearance()
{
    writeProfileInt(kAppearanceSection, "theme", m_theme);
    writeProfileFont(kAppearanceSection, "font", m_font);
}

void Application::setupAppearance()
{
    AppearanceDlg dialog(0, nullptr);
    dialog.doModal();
}

// ---- Remembered prompt folders ---------------------------------------------------

namespace {
const char* const kFileDialogSection = "FileDialog";

// Prompts without an id share the key "app".
std::string fileDialogKey(const std::string& id) { return id.empty() ? std::string("app") : id; }
} // namespace

std::string Application::readFileDialogPath(const std::string& id) const
{
    const std::string desktop = DesktopPath();
    std::string path = readProfileString(kFileDialogSection, fileDialogKey(id), std::string());
    std::error_code ec;
    if (path.empty()) {
        path = desktop;
    } else if (!std::filesystem::is_directory(path, ec)) {
        // The stored path may name a file or a folder since removed: for "/a/b/c.txt" the folder
        // "/a/b" is tried, and the desktop if that does not exist either.
        path = std::filesystem::path(path).parent_path().string();
        if (path.empty() || !std::filesystem::is_directory(path, ec))
            path = desktop;
    }
    FixPath(path);
    return path;
}

void Application::writeFileDialogPath(const std::string& id, const std::string& path)
{
    if (path.empty())
        return;
    std::string absolute;
    // A path that cannot be made absolute is not stored; the folder remembered before stays.
    try {
        absolute = GetAbsolutePath(path);
    } catch (const std::exception&) {
        return;
    }
    writeProfileString(kFileDialogSection, fileDialogKey(id), absolute);
}

// ---- About box ------------------------------------------------------------------------

void Application::about()
{
    AboutDlg dialog;
    dialog.doModal();
}

void Application::requestVersion()
{
    // Calls a copy, so the request may replace the stored function while it runs.
    if (const std::function<void()> request = versionRequest())
        request();
}

std::function<void()> Application::setVersionRequest(std::function<void()> request)
{
    return std::exchange(versionRequest(), std::move(request));
}
