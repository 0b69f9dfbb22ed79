#pragma once
// A run of the built program (FERROWIN_PROGRAM) in a process of its own on
// the test's display, with the test's environment (its home and settings):
// its visible windows as xdotool finds them by process, the text of its
// message box, and its end on a terminate request.
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ferrotest {

class ProgramRun
{
public:
    explicit ProgramRun(const std::vector<std::string>& args = {})
    {
        std::vector<std::string> all{FERROWIN_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, FERROWIN_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~ProgramRun() { end(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Whether the process has ended (its status is then kept).
    bool ended()
    {
        if (!m_ended && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_ended = true;
        return m_ended || m_pid <= 0;
    }

    // The X ids of the run's visible windows whose name matches the regular
    // expression (any name when empty).
    std::vector<std::string> windows(const std::string& name = {}) const
    {
        std::vector<std::string> ids;
        if (m_pid <= 0)
            return ids;
        // --all: the name and the process, not either.
        std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(m_pid);
        if (!name.empty())
            command += " --name '" + name + "'";
        command += " 2>/dev/null";
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[64];
            while (std::fgets(line, sizeof line, p)) {
                std::string id(line);
                while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
                    id.pop_back();
                if (!id.empty())
                    ids.push_back(id);
            }
            pclose(p);
        }
        return ids;
    }

    // Where a window is on the screen and its size: x, y, width, height
    // (zeros when xdotool cannot tell).
    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static Geometry geometry(const std::string& window)
    {
        Geometry g;
        const std::string command = "xdotool getwindowgeometry --shell " + window + " 2>/dev/null";
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[64];
            while (std::fgets(line, sizeof line, p)) {
                int value = 0;
                if (std::sscanf(line, "X=%d", &value) == 1)
                    g.x = value;
                else if (std::sscanf(line, "Y=%d", &value) == 1)
                    g.y = value;
                else if (std::sscanf(line, "WIDTH=%d", &value) == 1)
                    g.width = value;
                else if (std::sscanf(line, "HEIGHT=%d", &value) == 1)
                    g.height = value;
            }
            pclose(p);
        }
        return g;
    }

    // Waits until `done` or the limit, or until the run ends; whether done.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (ended() || std::chrono::steady_clock::now() > deadline)
                return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The first visible window whose name matches, once it shows within the
    // limit; "" otherwise.
    std::string waitForWindow(const std::string& name, std::chrono::milliseconds limit)
    {
        std::string id;
        waitFor(
            [&] {
                const std::vector<std::string> found = windows(name);
                id = found.empty() ? std::string() : found.front();
                return !id.empty();
            },
            limit);
        return id;
    }

    // The text of the run's message box, as Ctrl+C in it copies it, once one
    // shows beside its main window `window` (a window there whose text does
    // not copy, the splash as it goes, is passed over); "" when none shows
    // while `waiting` holds (at most 30 s). Needs GTK started in the test.
    std::string boxText(const std::string& window, const std::function<bool()>& waiting)
    {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        std::string copied;
        const auto isBox = [&copied] { return copied.find("[Message]") != std::string::npos; };
        const auto beside = [&] {
            for (const std::string& id : windows())
                if (id != window)
                    return true;
            return false;
        };
        waitFor(
            [&] {
                for (const std::string& id : windows()) {
                    if (id == window)
                        continue;
                    gtk_clipboard_set_text(clipboard, "", 0);
                    xdotool("windowfocus --sync " + id);
                    xdotool("key ctrl+c");
                    gchar* text = gtk_clipboard_wait_for_text(clipboard);
                    copied = text ? text : "";
                    g_free(text);
                    if (isBox())
                        return true;
                }
                return !waiting();
            },
            std::chrono::seconds(30));
        if (isBox())
            return copied;
        return beside() ? std::string("(a box whose text could not be copied)") : std::string();
    }

    // Ends the run: one terminate request, then the program is left to end
    // by itself (60 s at most, then it is killed): a second request while it
    // is ending, its windows gone, would end it at once, as a terminate
    // signal does then. True when it exited by itself with 0.
    bool end()
    {
        if (m_pid <= 0)
            return false;
        if (!ended())
            kill(m_pid, SIGTERM);
        waitFor([] { return false; }, std::chrono::seconds(60));
        if (!ended()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_ended = true;
            m_killed = true;
        }
        return !m_killed && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
    }

private:
    static void xdotool(const std::string& args)
    {
        (void)std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
    }

    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
    bool m_killed = false;
};

} // namespace ferrotest
