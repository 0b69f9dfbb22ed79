/*
 * Carries the program from process entry to exit: it stores the arguments, sets the locale, starts
 * the other parts through a table of function pointers, runs the application and then shuts those
 * parts down. The table has to be filled before qv_main runs, because a null entry is passed over
 * without any message. SetArgs writes the globals from which the argument accessors answer later,
 * so before it has run they give empty results.
 */
#include "core/Startup.h"

#include "core/CoreApp.h"
#include "core/Paths.h"

#include <clocale>
#include <exception>

std::vector<std::string> g_c_args;
int g_argc = 0;
std::vector<char*> g_argv;
std::string g_start_command;
std::string g_start_path;
std::vector<std::string> g_args;
std::string g_app_shell_filename;

namespace {

// A function-local static is built at the first call, so a table can be installed even during
// another unit's static initialisation.
StartupServices& services()
{
    static StartupServices table;
    return table;
}

} // namespace

void SetStartupServices(const StartupServices& table)
{
    services() = table;
}

StartupServices GetStartupServices()
{
    return services();
}

int qv_main(int argc, char** argv)
{
    qv_init(argc, argv);
    if (services().qmain)
        services().qmain();
    qv_shutdown();
    return 0;
}

void qv_init(int argc, char** argv)
{
    SetArgs(argc, argv);
    InitLocale();
    const StartupServices& s = services();
    if (s.midiInit)
        s.midiInit();
    if (s.loadResources)
        s.loadResources();
    if (s.curlInit)
        s.curlInit();
    if (s.simdInit)
        s.simdInit();
}

void qv_shutdown()
{
    const StartupServices& s = services();
    if (s.clearImageCache)
        s.clearImageCache();
    if (s.curlShutdown)
        s.curlShutdown();
    if (s.midiShutdown)
        s.midiShutdown();
}

void SetArgs(int argc, char** argv)
{
    const int count = (argc > 0 && argv) ? argc : 0;
    // All the strings are created before a pointer to one is taken. Resizing g_c_args later would
    // leave the pointers in g_argv dangling. A null argv[i] keeps its empty string, so the indexes
    // still match.
    g_c_args.assign(static_cast<size_t>(count), std::string());
    for (int i = 0; i < count; ++i)
        if (argv[i])
            g_c_args[static_cast<size_t>(i)] = argv[i];
    g_argc = count;
    g_argv.clear();
    g_args.clear();
    for (int i = 0; i < count; ++i) {
        std::string& arg = g_c_args[static_cast<size_t>(i)];
        g_argv.push_back(arg.data());
        if (i == 0) {
            g_start_command = arg;
            try {
                g_start_path = GetParentPath(arg);
            } catch (const std::exception&) {
                g_start_path.clear(); // the working folder is gone
            }
        } else if (arg.find("-psn_") == std::string::npos) {
            // Argument 0 never gets here, so indexes shift by one: for "app a.txt b.txt",
            // AppArg(0) gives "a.txt".
            g_args.push_back(arg);
        }
    }
}

void InitLocale()
{
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_COLLATE, "");
    std::setlocale(LC_TIME, "");
}

std::string AppArg(int i)
{
    if (i < 0 || static_cast<size_t>(i) >= g_args.size())
        return std::string();
    return g_args[static_cast<size_t>(i)];
}

std::vector<std::string> AppArgs()
{
    return g_args;
}

std::pair<int, char**> AppMainArgs()
{
    // The pointer leads into g_argv and holds only until SetArgs runs again.
    return {g_argc, g_argv.data()};
}

std::string AppStartCommand()
{
    return g_start_command;
}

std::string AppStartPath()
{
    return g_start_path;
}

std::string AppShellFilename()
{
    if (!g_args.empty() && !g_args.front().empty())
        return g_args.front();
    return g_app_shell_filename;
}

std::vector<std::string> AppShellFilenames()
{
    std::vector<std::string> files;
    if (std::string first = AppShellFilename(); !first.empty())
        files.push_back(std::move(first));
    // Entry 0 was already dealt with by AppShellFilename; when it is empty, the platform's file
    // takes its place at the front.
    for (size_t i = 1; i < g_args.size(); ++i)
        if (!g_args[i].empty())
            files.push_back(g_args[i]);
    return files;
}

std::string AppTitle()
{
    if (CoreApp* app = CoreApp::instance())
        return app->title;
    return "Ferrowin";
}

std::string GetAssetPath(std::string_view name)
{
    if (services().resourcePath)
        return services().resourcePath(name);
    return std::string();
}
