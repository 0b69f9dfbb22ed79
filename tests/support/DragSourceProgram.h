#pragma once
// Drops files on a window as another program does: tests/support/drag_source
// runs as a process of its own, offering the files as text/uri-list, and
// xdotool drags from it with the X pointer. The test's own pumping and
// xdotool are passed in, since the target window lives in the test process.
#include <glib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class DragSourceProgram
{
public:
    using Pump = std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)>;
    using Xdo = std::function<bool(const std::vector<std::string>&)>;

    // Shows the source window at (x, y) (120 by 80 pixels) offering `files`.
    DragSourceProgram(const std::string& program, int x, int y, const std::vector<std::string>& files, Pump pump,
                      Xdo xdo)
        : m_x(x), m_y(y), m_pump(std::move(pump)), m_xdo(std::move(xdo))
    {
        std::vector<std::string> args{program, std::to_string(x), std::to_string(y)};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<gchar*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_started = g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                             nullptr, &m_pid, &m_in, &m_out, nullptr, nullptr);
    }
    ~DragSourceProgram()
    {
        if (!m_started)
            return;
        close(m_in);
        int status = 0;
        m_pump([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(5));
        close(m_out);
        g_spawn_close_pid(m_pid);
    }

    // The window is shown where it was asked to be.
    bool ready()
    {
        m_ready = m_ready || (m_started && waitLine("ready", std::chrono::seconds(20)));
        return m_ready;
    }

    // Presses on the source, drags to (x, y) in screen pixels and waits
    // until the target there has taken the drag, releases, and waits for the
    // drag's end. Empty when the drop was taken, else what went wrong.
    std::string dropAt(int x, int y)
    {
        if (!ready())
            return "the drag source did not show";
        const auto text = [](int v) { return std::to_string(v); };
        const int sx = m_x + 60, sy = m_y + 40;
        m_lines.clear();
        if (!m_xdo({"mousemove", text(sx), text(sy), "sleep", "0.1", "mousedown", "1", "sleep", "0.1", "mousemove",
                    text(sx + 20), text(sy + 5)}) ||
            !waitLine("begin", std::chrono::seconds(10))) {
            m_xdo({"mouseup", "1"});
            return "no drag began" + said();
        }
        // Onto the target in two steps; the release waits for the target's
        // answer (a source cancels a release made before it).
        m_xdo({"mousemove", text(x - 10), text(y - 6), "sleep", "0.1", "mousemove", text(x), text(y)});
        const bool taken = m_pump(
            [&] {
                read();
                for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
                    if (it->rfind("action ", 0) == 0)
                        return *it != "action 0";
                return false;
            },
            std::chrono::seconds(10));
        m_xdo({"mouseup", "1"});
        if (!waitLine("end", std::chrono::seconds(10), true))
            return "the drag did not end" + said();
        if (!taken)
            return "the target did not take the drag" + said();
        if (!has("end 1"))
            return "the drop was not taken" + said();
        if (!has("sent"))
            return "the target never fetched the files" + said();
        return {};
    }

    // What the source said, one line each.
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    // What the source said, for a failure's message.
    std::string said() const
    {
        std::string out = " (the source said:";
        for (const std::string& l : m_lines)
            out += " " + l + ";";
        return out + ")";
    }
    void read()
    {
        pollfd p{m_out, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_partial.append(buffer, size_t(n));
        }
        for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
    }
    bool has(const std::string& line, bool prefix = false) const
    {
        for (const std::string& l : m_lines)
            if (prefix ? l.rfind(line, 0) == 0 : l == line)
                return true;
        return false;
    }
    bool waitLine(const std::string& line, std::chrono::milliseconds limit, bool prefix = false)
    {
        return m_pump(
            [&] {
                read();
                return has(line, prefix);
            },
            limit);
    }

    int m_x, m_y;
    Pump m_pump;
    Xdo m_xdo;
    bool m_started = false;
    bool m_ready = false;
    GPid m_pid = 0;
    int m_in = -1, m_out = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

} // namespace testsupport
