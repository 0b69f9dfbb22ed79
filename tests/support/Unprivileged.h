#pragma once
// Runs a check as a user whom file permissions bind. Tests of unreadable or
// read-only folders mean nothing to the superuser (CI runs as root), so as
// root the check runs in a child process that has handed `folder` to the
// user "nobody" and dropped to that user; otherwise it runs in place.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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

} // namespace testsupport
