#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kUnreachable = 77;

} // namespace

std::optional<bool> asUnprivileged(const std::filesystem::path& folder, const std::function<bool()>& check,
                                   std::string& why)
{
    if (::geteuid() != 0)
        return check();
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        why = "no user \"nobody\"";
        return std::nullopt;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The folder and everything in it belong to the user for the check.
    std::error_code ec;
    if (::chown(folder.c_str(), uid, gid) != 0) {
        why = "cannot hand the folder over";
        return std::nullopt;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ::lchown(it->path().c_str(), uid, gid);

    const pid_t child = ::fork();
    if (child < 0) {
        why = "fork failed";
        return std::nullopt;
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(kUnreachable);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            ::_exit(kUnreachable); // a parent folder keeps the user out
        bool ok = false;
        try {
            ok = check();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Back to root for the clean-up of the folder.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ::lchown(it->path().c_str(), 0, 0);
    ::chown(folder.c_str(), 0, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnreachable) {
        why = "the test folder cannot be reached as \"nobody\"";
        return std::nullopt;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ScopedUnprivileged::ScopedUnprivileged(const std::filesystem::path& folder)
{
    if (::geteuid() != 0) {
        m_active = true;
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        m_why = "no user \"nobody\"";
        return;
    }
    ::chmod(folder.c_str(), 0755);
    // The C library hands the change to every thread of the process.
    if (::setegid(nobody->pw_gid) != 0 || ::seteuid(nobody->pw_uid) != 0) {
        ::setegid(0);
        m_why = "cannot act as \"nobody\"";
        return;
    }
    m_switched = true;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        m_why = "the test folder cannot be reached as \"nobody\"";
        return;
    }
    m_active = true;
}

ScopedUnprivileged::~ScopedUnprivileged()
{
    if (!m_switched)
        return;
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        ::abort();
}

} // namespace testsupport
