#include "ui/Application.h"

#include "ui/AboutDlg.h"
#include "ui/AppearanceDlg.h"
#include "ui/ColorSettings.h"
#include "ui/ThemeList.h"
#include "ui/UIX.h"
#include "ui/UserColorSettings.h"
#include "ui/Window.h"

#include "core/Formatter.h"
#include "core/TextConversions.h"

#include "core/OSServices.h"
#include "core/Paths.h"

#include <algorithm>
#include <filesystem>

namespace {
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
} // namespace

AppShell SetAppShell(AppShell s)
{
    AppShell old = std::move(shell());
    shell() = std::move(s);
    return old;
}

Application::Application()
{
    g_application = this;
    if (shell().init)
        shell().init();
}

Application::~Application()
{
    if (shell().shutdown)
        shell().shutdown();
    if (g_application == this)
        g_application = nullptr;
}

Application* Application::instance() { return g_application; }

int Application::exec()
{
    if (shell().modalLoop)
        shell().modalLoop();
    return 0;
}

void Application::quit()
{
    if (shell().quit)
        shell().quit();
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

ui::Window* Application::currentMainWindow() const
{
    if (ui::Window* w = activeMainWindow())
        return w;
    const auto list = mainWindows();
    return list.empty() ? nullptr : list.front();
}

void Application::pushDialog(WindowId id) { m_dialogs.push_back(id); }

void Application::popDialog()
{
    if (!m_dialogs.empty())
        m_dialogs.pop_back();
}

WindowId Application::activeDialogId() const { return m_dialogs.empty() ? nullptr : m_dialogs.back(); }

const ColorSettings& Application::systemColors() const
{
    return m_systemColors ? *m_systemColors : ColorSettings::defaultSettings();
}

void Application::setSystemColors(std::unique_ptr<ColorSettings> colors) { m_systemColors = std::move(colors); }

const ColorSettings& Application::userColors(int id) const
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_userColors.size() && m_userColors[id])
        return *m_userColors[id];
    return systemColors();
}

void Application::setUserColors(std::vector<std::unique_ptr<ColorSettings>> sets)
{
    m_userColors = std::move(sets);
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
    const bool unitChanged = FontFactorUIX(font) != FontFactorUIX(m_font);
    m_font = font;
    return unitChanged;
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

UserColorSettings* Application::userColorSet(int k) const
{
    if (k < 0 || size_t(k) >= m_userColors.size())
        return nullptr;
    return dynamic_cast<UserColorSettings*>(m_userColors[size_t(k)].get());
}

void Application::loadAppearance()
{
    const int theme = readProfileInt(kAppearanceSection, "theme", ui::DefaultTheme());
    const auto themes = ui::ThemeList();
    m_theme = std::find(themes.begin(), themes.end(), theme) != themes.end() ? ui::Theme(theme) : ui::DefaultTheme();

    m_font = ui::GetFontScheme(0).font;
    const std::string text = readProfileString(kAppearanceSection, "font", std::string());
    const size_t a = text.find(';');
    const size_t b = a == std::string::npos ? a : text.find(';', a + 1);
    if (b != std::string::npos) {
        const int size = StringToIntBase(text.substr(a + 1, b - a - 1), 10, 0);
        const int weight = StringToIntBase(text.substr(b + 1), 10, 0);
        if (size > 0 && weight > 0)
            m_font = ui::Font(text.substr(0, a), size, weight);
    }
}

void Application::storeAppearance()
{
    writeProfileInt(kAppearanceSection, "theme", m_theme);
    writeProfileString(kAppearanceSection, "font", qv::sprintf("%s;%d;%d", m_font.face, m_font.size, m_font.weight));
}

void Application::setupAppearance()
{
    AppearanceDlg dialog(0, nullptr);
    dialog.doModal();
}

// ---- Remembered prompt folders ---------------------------------------------------

namespace {
const char* const kFileDialogSection = "FileDialog";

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
    if (const std::function<void()> request = versionRequest())
        request();
}

std::function<void()> Application::setVersionRequest(std::function<void()> request)
{
    return std::exchange(versionRequest(), std::move(request));
}
