/*
 * Lets a test meet file permissions as "nobody" while the tests run as root: in a forked child, on
 * the calling thread alone, or across the process. Each way looks the user up, changes the group
 * before the user, since that needs root's rights, and then probes the folder with stat. The two
 * classes go back in reverse, user first. A process that is not root keeps its ids throughout.
 */
#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The child's exit status when the check never ran; 0 and 1 carry the check's own result.
constexpr int kUnreachable = 77;

// Covers what is inside the folder; the callers chown the folder itself. lchown acts on a symbolic
// link, not its target, so a link to a file elsewhere leaves that file's owner alone.
void handOver(const std::filesystem::path& folder, uid_t uid, gid_t gid)
{
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ::lchown(it->path().c_str(), uid, gid);
}

// The C library's set*id calls change every thread of the process; the
// system calls themselves change only the calling one.
bool setThreadGroups(const std::vector<gid_t>& groups)
{
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}
bool setThreadGids(gid_t real, gid_t effective, gid_t saved)
{
    return ::syscall(SYS_setresgid, real, effective, saved) == 0;
}
bool setThreadUids(uid_t real, uid_t effective, uid_t saved)
{
    return ::syscall(SYS_setresuid, real, effective, saved) == 0;
}

} // namespace

UnprivilegedThread::UnprivilegedThread(const std::filesystem::path& folder) : m_folder(folder)
{
    // m_why stays empty here, so ok() is true and the test runs with the ids it has.
    if (::geteuid() != 0)
        return;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        m_why = "no user \"nobody\"";
        return;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    if (::chown(folder.c_str(), uid, gid) != 0) {
        m_why = "cannot hand the folder over";
        return;
    }
    handOver(folder, uid, gid);
    m_handedOver = true;
    // Size 0 only asks for the count; the second call has to return that same count.
    const int count = ::getgroups(0, nullptr);
    m_groups.resize(count > 0 ? size_t(count) : 0);
    if (count > 0 && ::getgroups(count, m_groups.data()) != count) {
        m_why = "cannot read the thread's groups";
        restore();
        return;
    }
    ::getresuid(&m_uids[0], &m_uids[1], &m_uids[2]);
    ::getresgid(&m_gids[0], &m_gids[1], &m_gids[2]);
    // The saved ids stay root's, so that the thread can take its rights back.
    m_dropped = true;
    // m_dropped is already set, so restore() also undoes a drop that fails halfway.
    if (!setThreadGroups({}) || !setThreadGids(gid, gid, m_gids[2]) || !setThreadUids(uid, uid, m_uids[2])) {
        m_why = "cannot drop the thread to \"nobody\"";
        restore();
        return;
    }
    // stat needs search permission on every parent, so a root-only 0700 folder above this one
    // shows up here.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        m_why = "the test folder cannot be reached as \"nobody\"";
        restore();
    }
}

UnprivilegedThread::~UnprivilegedThread()
{
    restore();
}

// Called on the constructor's failure paths and again by the destructor; the cleared flags make
// the second call do nothing. The rights come back first, because the chown needs them. The folder
// then goes to user and group 0, whoever owned it before.
void UnprivilegedThread::restore()
{
    if (m_dropped) {
        m_dropped = false;
        // A thread left as "nobody" would fail every test after this one.
        if (!setThreadUids(m_uids[0], m_uids[1], m_uids[2]) || !setThreadGids(m_gids[0], m_gids[1], m_gids[2])
            || !setThreadGroups(m_groups)) {
            std::fprintf(stderr, "UnprivilegedThread: cannot take root's rights back\n");
            std::abort();
        }
    }
    if (m_handedOver) {
        m_handedOver = false;
        handOver(m_folder, 0, 0);
        ::chown(m_folder.c_str(), 0, 0);
    }
}

// As root only the yes or no comes back: what the check changes in memory stays in the child.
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
    if (::chown(folder.c_str(), uid, gid) != 0) {
        why = "cannot hand the folder over";
        return std::nullopt;
    }
    handOver(folder, uid, gid);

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
        // As root a throwing check counts as false; run in place, its exception reaches the
        // caller.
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
    handOver(folder, 0, 0);
    ::chown(folder.c_str(), 0, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnreachable) {
        why = "the test folder cannot be reached as \"nobody\"";
        return std::nullopt;
    }
    // A child ended by a signal has no exit status and counts as false.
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
    // Set before the probe, so the destructor switches back even when active() stays false.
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
