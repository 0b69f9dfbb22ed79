#pragma once
// Local servers for the network tests: an HTTPS server with a certificate
// authority of its own (a second authority signed nothing), shared by the
// whole test binary, and the scoped test options of the transfers.
#include "app/HttpRequest.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace apptest {

inline std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts a helper process whose input and output are /dev/null: a server
// outliving a crashed test binary must not keep the test's output open.
inline bool spawnQuiet(pid_t& pid, const char* const argv[])
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A CA, a server certificate for 127.0.0.1 signed by it, a second CA that
// signed nothing, and the server process.
class HttpsServer
{
public:
    HttpsServer()
    {
        const std::string d = m_dir.path().string();
        const std::string ext = m_dir.write("ext.cnf", "subjectAltName=IP:127.0.0.1\n");
        m_ok = run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 "
                   "-subj /CN=FerrowinTestCA") &&
               run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem "
                   "-days 1 -subj /CN=OtherCA") &&
               run("cd " + d + " && openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr "
                   "-subj /CN=127.0.0.1") &&
               run("cd " + d + " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                   "-out srv.pem -days 1 -extfile " + ext);
        if (!m_ok)
            return;
        const std::string script = std::string(FERROWIN_SOURCE_DIR) + "/tests/app/https_server.py";
        const std::string cert = d + "/srv.pem", key = d + "/srv.key";
        const char* argv[] = {"/usr/bin/python3", script.c_str(), cert.c_str(), key.c_str(), d.c_str(), nullptr};
        m_ok = spawnQuiet(m_pid, argv);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_ok && !std::filesystem::exists(m_dir.path() / "port") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_ok = m_ok && std::filesystem::exists(m_dir.path() / "port");
        if (m_ok)
            m_port = std::stoi(readText(m_dir.path() / "port"));
    }
    ~HttpsServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ok() const { return m_ok; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string caFile() const { return (m_dir.path() / "ca.pem").string(); }
    std::string otherCaFile() const { return (m_dir.path() / "other.pem").string(); }
    // The server's certificate and key, for other servers on 127.0.0.1.
    std::string certFile() const { return (m_dir.path() / "srv.pem").string(); }
    std::string keyFile() const { return (m_dir.path() / "srv.key").string(); }
    void setMode(const std::string& mode) const { m_dir.write("mode", mode); }
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        std::stringstream s(readText(m_dir.path() / "requests"));
        for (std::string line; std::getline(s, line);)
            out.push_back(line);
        return out;
    }

private:
    testsupport::TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ok = false;
};

inline HttpsServer& server()
{
    static HttpsServer s;
    return s;
}

// Installs the test CA (or another) and limits; restores on destruction.
struct ScopedHttpOptions
{
    explicit ScopedHttpOptions(const std::string& ca, std::chrono::milliseconds timeout = {})
        : old(SetHttpTestOptions({ca, timeout, {}}))
    {
    }
    ~ScopedHttpOptions() { SetHttpTestOptions(old); }
    HttpTestOptions old;
};

} // namespace apptest
