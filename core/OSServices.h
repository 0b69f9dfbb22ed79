#pragma once
// Operating-system services: the user's folders and login name, the running
// executable, the system version, free disk space, file sizes, handing a file
// or address to the desktop's default application, starting an application
// with a document, file URLs and debugger detection. None of them keeps state
// or throws; failures show only in the result.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// $HOME, or the home folder of the user's passwd entry when HOME is unset.
std::string UserHomePath();
// The per-user configuration folder: $XDG_CONFIG_HOME, else "~/.config".
std::string UserDataPath();
// "%s/Desktop" of the home folder.
std::string DesktopPath();
// $USER, or the name of the user's passwd entry when USER is unset.
std::string GetLoginName();

// The folder that holds the running executable; resources sit beside it.
std::string GetModuleInstance();
// The full path of the running executable ("" when it cannot be read).
std::string GetExecutableFileName();
std::string GetPluginFileName();

// Drawing code compares this with 1100 to take its current branch; there is
// no such version on Linux, so it is always 1100.
int Mac_GetVersion();
// "Linux %d.%d.%d" of the kernel release.
std::string GetOSDisplayString();

// Bytes available to the user on the file system that holds the path (its
// nearest existing folder when the path does not exist yet); 0 on failure.
uint64_t GetFreeDiskSpace(std::string path);

namespace qv {
// Size of the open file in bytes, 0 when it cannot be queried.
int64_t fd_size(int fd);
} // namespace qv

// Hands a file, folder or web address to the desktop's default application
// ("xdg-open", started without a shell, waited for). Addresses with a scheme
// other than http, https, mailto or file are refused. True when the opener
// took the target; otherwise false, with why in the user's words in `why`
// when given (no opener installed, or the opener failed).
bool ShellOpen(const std::string& target, std::string* why = nullptr);
// Starts the application with the document as its own argument, or opens
// the application itself when the document is empty.
void Execute(const std::string& application, const std::string& document);

namespace qv {
// Starts a program with an argument vector (argv[0] is the program, looked up
// on PATH) and, when `wait` is set, waits for it. Tests replace it to capture
// the argument vector instead of starting anything.
using launcher_fn = std::function<void(const std::vector<std::string>& argv, bool wait)>;
// Installs a launcher; an empty function restores the default (posix_spawnp).
void set_launcher(launcher_fn launcher);
// The default launcher: -1, with errno set, when the program could not be
// started; when waited for, its exit status (128 + the signal's number when
// a signal ended it); otherwise 0.
int spawn_process(const std::vector<std::string>& argv, bool wait);
} // namespace qv

// The "file://" URI text of the path, with a leading "~" expanded to the home
// folder, symbolic links resolved and reserved bytes percent-encoded.
std::string to_nsurl(std::string_view path);

// A debugger (or any tracer) is attached to this process.
bool IsDebuggerActive();
