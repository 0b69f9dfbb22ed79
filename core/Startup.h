#pragma once
// Process entry and framework start-up: the argument store, the locale, the
// calls around the application's run, the application title and the lookup
// of asset files.
//
// The framework core links none of the libraries whose services start-up and
// shut-down call (MIDI client, resources, HTTP library, SIMD kernels, image
// cache, application entry, bundle resources). The program's entry installs
// them with SetStartupServices before it calls qv_main; a service left null
// is skipped.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- Argument store (written by SetArgs; g_app_shell_filename by the
// platform backend when a file is opened before launching has finished) ----
extern std::vector<std::string> g_c_args;  // every argument, argument 0 included
extern int g_argc;                         // number of entries of g_c_args
extern std::vector<char*> g_argv;          // their C strings, no terminating null
extern std::string g_start_command;        // argument 0
extern std::string g_start_path;           // absolute folder of argument 0
extern std::vector<std::string> g_args;    // arguments 1..n without those holding "-psn_"
extern std::string g_app_shell_filename;   // file announced by the platform at launch

// Services of other parts of the program called during start-up and shut-down.
struct StartupServices
{
    int (*midiInit)() = nullptr;         // MIDI_Init
    void (*loadResources)() = nullptr;   // res::load_resources
    int (*curlInit)() = nullptr;         // curlInit
    void (*simdInit)() = nullptr;        // simdInit
    int (*qmain)() = nullptr;            // qmain: constructs and runs the application
    void (*clearImageCache)() = nullptr; // ClearImageCache
    void (*curlShutdown)() = nullptr;    // curlShutdown
    void (*midiShutdown)() = nullptr;    // MIDI_Shutdown
    std::string (*resourcePath)(std::string_view name) = nullptr; // Mac_GetResourcePath
};
void SetStartupServices(const StartupServices& services);
// The services installed now (tests put them back).
StartupServices GetStartupServices();

// The body of the process entry: qv_init, the application's qmain,
// qv_shutdown. Returns 0.
int qv_main(int argc, char** argv);

// SetArgs, InitLocale, then the MIDI client, resources, HTTP library and
// SIMD kernel choice, in that order.
void qv_init(int argc, char** argv);
// Image cache, HTTP library, MIDI client, in that order.
void qv_shutdown();

// Fills the argument store.
void SetArgs(int argc, char** argv);
// Character types, collation and time from the environment; numbers stay "C".
void InitLocale();

// Entry i of g_args; empty when i is out of range.
std::string AppArg(int i);
std::vector<std::string> AppArgs();
std::pair<int, char**> AppMainArgs();
std::string AppStartCommand();
std::string AppStartPath();
// The file to open at start-up: the first argument when there is one and it
// is not empty, else the file announced by the platform (possibly empty).
std::string AppShellFilename();
// Every file to open at start-up, in order: AppShellFilename() when it is
// not empty, then the other arguments that are not empty.
std::vector<std::string> AppShellFilenames();

// The application core's title, or "Ferrowin" while no core exists.
std::string AppTitle();
// Full path of a named resource file of the program; empty when there is none.
std::string GetAssetPath(std::string_view name);
