#pragma once
// Runs a check as a user whom file permissions bind. Tests of unreadable or
// read-only folders mean nothing to the superuser (CI runs as root), so as
// root the check runs in a child process that has handed `folder` to the
// user "nobody" and dropped to that user; otherwise it runs in place.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// The check's result, or nullopt (with the reason in `why`) when no
// unprivileged user can run it. The check must not use GoogleTest
// assertions: as root it runs in another process.
std::optional<bool> asUnprivileged(const std::filesystem::path& folder, const std::function<bool()>& check,
                                   std::string& why);

// For a check that needs the program's threads (a load or an import on the
// worker pool), which a child process does not have: while the object
// lives, the whole process, every thread of it, meets file permissions as
// "nobody" (its effective user and group); root's come back when it ends.
// As another user than root it changes nothing. `folder` is made reachable
// for the user (mode 0755); `active()` is false, with the reason in why(),
// when the switch cannot be made or the folder cannot be reached.
class ScopedUnprivileged
{
public:
    explicit ScopedUnprivileged(const std::filesystem::path& folder);
    ~ScopedUnprivileged();
    ScopedUnprivileged(const ScopedUnprivileged&) = delete;
    ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

    bool active() const { return m_active; }
    const std::string& why() const { return m_why; }

private:
    bool m_switched = false;
    bool m_active = false;
    std::string m_why;
};

// Drops the calling thread alone to the user "nobody" while the object lives,
// `folder` and everything in it handed over to that user (as root; as any
// other user nothing changes). The other threads keep their rights, so the
// program's workers do their file work as before: what this tests is a
// decision the calling thread takes (a window checking a folder before it
// hands a save to a worker), with everything after it running as in the
// program. The check may use GoogleTest assertions: it runs in place. The
// thread gets its rights back and the folder is handed back at the end.
class UnprivilegedThread
{
public:
    explicit UnprivilegedThread(const std::filesystem::path& folder);
    ~UnprivilegedThread();
    UnprivilegedThread(const UnprivilegedThread&) = delete;
    UnprivilegedThread& operator=(const UnprivilegedThread&) = delete;

    // False, with the reason in why(), when no unprivileged user can run it.
    bool ok() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }

private:
    void restore();

    std::filesystem::path m_folder;
    std::vector<gid_t> m_groups;
    uid_t m_uids[3] = {};
    gid_t m_gids[3] = {};
    bool m_handedOver = false;
    bool m_dropped = false;
    std::string m_why;
};

} // namespace testsupport
