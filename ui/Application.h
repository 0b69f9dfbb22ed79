#pragma once
// The single application object and the delegate it holds. The constructor
// starts the platform's application shell, exec() runs its event loop, quit()
// asks every main window to close and the destructor shuts the shell down.
// The shell is reached through hooks that the platform layer installs
// (SetAppShell); without them the calls do nothing and the window lists are
// empty.
#include "core/Color.h"
#include "core/CoreApp.h"
#include "core/Vector.h"
#include "ui/Font.h"
#include "ui/WindowId.h"

#include <functional>
#include <string>
#include <memory>
#include <vector>

class ColorSettings;
class UserColorSettings;

namespace ui {
class Window;
class PopupWindow;

// The look of the drawn controls.
enum Theme : int { FlatTheme = 0, Theme3D = 1, GlassTheme = 2, RoundedTheme = 3 };
} // namespace ui

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    // Starts the application's services; false stops the program. By default
    // it loads the theme and the font of the appearance settings.
    virtual bool appInit();
    // Creates and returns the main window.
    virtual ui::Window* createWindow() { return nullptr; }
    // Stores settings, closes audio and MIDI.
    virtual void appShutdown() {}
};

// The platform's application shell, as the Application calls it.
struct AppShell
{
    std::function<void()> init;       // AppInit
    std::function<void()> modalLoop;  // AppModalLoop
    std::function<void()> quit;       // AppQuit
    std::function<void()> requestQuit; // AppRequestQuit
    std::function<void()> shutdown;   // AppShutdown
    std::function<qv::vector<ui::Window*>()> windows;     // AppWindows
    std::function<qv::vector<ui::Window*>()> mainWindows; // AppMainWindows
};
// Installs the shell (empty members do nothing) and returns the previous.
AppShell SetAppShell(AppShell shell);

class Application : public CoreApp
{
public:
    Application();
    virtual ~Application();

    // The application object, or null when none exists.
    static Application* instance();

    // The delegate is owned by the caller and must outlive exec().
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationDelegate* delegate() const { return m_delegate; }
    // Installs a delegate that the application owns (an earlier owned one is
    // deleted); it is destroyed with the application, after the shell.
    void installDelegate(std::unique_ptr<ApplicationDelegate> delegate);

    // The application core's title, "Ferrowin".
    std::string title() const;
    // Whether another instance already runs: never on this platform.
    bool isRunning() const { return false; }
    // Hands the launch over to the running instance: nothing here.
    void passToInstance() {}
    // Queues a call of the window's onCommand(id) on the GUI thread; any
    // thread. A window closed before the task runs is skipped.
    void postCommand(ui::Window& window, int id);

    // Runs the event loop until the last main window has gone.
    int exec();
    void quit();
    // Quit, at once when nothing holds it, else once the modal dialogs have
    // ended and the background runs are over; those are asked to cancel, as
    // their Cancel buttons do. Without the shell's hook: quit().
    void requestQuit();

    qv::vector<ui::Window*> windows() const;
    qv::vector<ui::Window*> mainWindows() const;
    // The first window whose native window is active, or null.
    ui::Window* activeWindow() const;
    // The active main window, or null.
    ui::Window* activeMainWindow() const;
    // The active main window, else the first main window, else null.
    ui::Window* currentMainWindow() const;
    // The windows that have been active, in the order they last became so
    // (the latest last); a window leaves the list when it goes.
    const std::vector<ui::Window*>& activationOrder() const { return m_activated; }
    void windowActivated(ui::Window* window);
    void windowGone(ui::Window* window);

    ui::PopupWindow* popup() const { return m_popup; }
    void setPopup(ui::PopupWindow* popup) { m_popup = popup; }

    // The stack of the native windows of running modal dialogs.
    void pushDialog(WindowId id);
    void popDialog();
    // Takes the id off the stack wherever it sits (a dialog that ended while
    // one it opened still runs); the top stays as it is.
    void dropDialog(WindowId id);
    // The top of the stack, or null when no modal dialog runs.
    WindowId activeDialogId() const;

    // Deletes the splash screen if one is shown; nothing otherwise.
    virtual void closeSplash();
    bool showsSplash() const { return m_showsSplash; }
    // Shows the splash window with the bundle image (replacing one already
    // shown) and lets it paint.
    void showSplash(const std::string& image);
    // The splash window while one is shown, else null.
    ui::Window* splash() const { return m_splash.get(); }
    // How the platform makes the splash window (installed at start-up;
    // without it no splash shows).
    using SplashMaker = std::function<std::unique_ptr<ui::Window>(const std::string& image)>;
    static SplashMaker setSplashMaker(SplashMaker maker);
    // Shows the About box modally.
    virtual void about();
    // Shows the progress of a long run on the task bar; (-1, -1) ends it.
    // Nothing here.
    virtual void showProgressInTaskBar(int /*pos*/, int /*total*/) {}
    // The bundle image of the application icon.
    const std::string& iconFile() const { return m_iconFile; }
    void setIconFile(const std::string& name) { m_iconFile = name; }
    // The folder a file or folder prompt of the id ("" is "app") starts in:
    // the remembered path, its parent when it is missing or a file, else the
    // Desktop folder.
    std::string readFileDialogPath(const std::string& id) const;
    // Remembers the absolute path for the id; nothing for an empty path.
    void writeFileDialogPath(const std::string& id, const std::string& path);

    // ---- About box: the texts it shows and the check for a newer version.
    const std::string& rightsNotice() const { return m_rightsNotice; }
    void setRightsNotice(const std::string& text) { m_rightsNotice = text; }
    const std::string& productPage() const { return m_productPage; }
    void setProductPage(const std::string& address) { m_productPage = address; }
    const std::string& contactEmail() const { return m_contactEmail; }
    void setContactEmail(const std::string& address) { m_contactEmail = address; }
    // The code sent with the update check ("frw"); empty: no version check.
    const std::string& productCode() const { return m_productCode; }
    void setProductCode(const std::string& code) { m_productCode = code; }
    // Starts the asynchronous check for a newer version through the installed
    // request (nothing without one); the request reports its answer itself.
    void requestVersion();
    // Installs the version request and returns the previous.
    static std::function<void()> setVersionRequest(std::function<void()> request);

    // ---- Appearance: read at every paint, never cached by the drawing code.
    // The theme; Rounded by default.
    ui::Theme theme() const { return m_theme; }
    void setTheme(ui::Theme theme) { m_theme = theme; }
    // The font of widgets without a font of their own; the default font.
    const ui::Font& font() const { return m_font; }
    // Makes the font the application font; true when the size of a UI unit
    // that the font gives differs from the previous font's.
    bool setFont(const ui::Font& font);
    // The system colour set: the fixed light set until one is installed.
    const ColorSettings& systemColors() const;
    void setSystemColors(std::unique_ptr<ColorSettings> colors);
    // The user colour set of the index; the system set for an index without one.
    const ColorSettings& userColors(int id) const;
    void setUserColors(std::vector<std::unique_ptr<ColorSettings>> sets);

    // ---- Appearance sets and their settings --------------------------------
    // Appends a named user colour set; the first is the main set, set 0.
    void addColorSet(const std::string& name, std::unique_ptr<UserColorSettings> set);
    int colorSetCount() const { return int(m_userColors.size()); }
    // The set's name ("Main" for a set 0 installed by setUserColors); empty
    // outside the sets.
    std::string colorSetName(int k) const;
    // The user colour set k, or null when k is no set or not a user set.
    UserColorSettings* userColorSet(int k) const;
    // Reads ("Appearance", "theme") and ("Appearance", "font"): a theme that
    // is not listed gives the default theme; a font that does not read as
    // "face;size;weight" gives font scheme 0.
    void loadAppearance();
    // Writes the theme as an int and the font as "face;size;weight".
    void storeAppearance();
    // Runs the appearance dialog for colour set 0.
    void setupAppearance();

    // ---- Stored appearance values, colour sets by scheme --------------------
    // Theme, and the font when fontScheme is 0 to 4, from the settings.
    void loadAppearance(int defaultTheme, int fontScheme);
    // setFont with the font of the scheme.
    bool setFontScheme(int scheme);
    // Appends the "Main" colour set (number 0, defaults of the scheme) and
    // one set per extra pair, numbered from 1.
    void loadColors(int scheme, const std::vector<std::pair<std::string, int>>& extra);
    // Colours are stored as red + green * 256 + blue * 65536; read opaque.
    Color readProfileColor(const std::string& section, const std::string& key, Color defaultColor) const;
    void writeProfileColor(const std::string& section, const std::string& key, Color color);
    // "face;size;weight"; anything else gives the default font.
    ui::Font readProfileFont(const std::string& section, const std::string& key,
                             const ui::Font& defaultFont) const;
    void writeProfileFont(const std::string& section, const std::string& key, const ui::Font& font);
    // The platform's hook that gives its native controls the font.
    static std::function<void(const ui::Font&)> setDefaultFontHook(std::function<void(const ui::Font&)> hook);

protected:
    bool m_showsSplash = false;
    std::string m_iconFile = "Ferrowin.png";

private:
    ApplicationDelegate* m_delegate = nullptr;
    std::unique_ptr<ApplicationDelegate> m_ownedDelegate;
    std::unique_ptr<ui::Window> m_splash;
    ui::Theme m_theme = ui::RoundedTheme;
    ui::Font m_font;
    std::unique_ptr<ColorSettings> m_systemColors;
    std::vector<std::unique_ptr<ColorSettings>> m_userColors;
    std::vector<std::string> m_colorSetNames;
    ui::PopupWindow* m_popup = nullptr;
    std::vector<WindowId> m_dialogs;
    std::vector<ui::Window*> m_activated;
    std::string m_rightsNotice;
    std::string m_productPage;
    std::string m_contactEmail;
    std::string m_productCode = "frw";
};
