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

} // namespace testsupport
