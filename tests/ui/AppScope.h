#pragma once
// An application (its 16 ms task timer) with settings of its own: while the
// object lives XDG_CONFIG_HOME points at a fresh folder, and the application
// ends before it is put back.
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"

#include <optional>

namespace uitest {

struct AppScope
{
    AppScope() { app.emplace(); }
    ~AppScope() { app.reset(); }
    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    testsupport::TempDir config;
    testsupport::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().c_str()};
    std::optional<Application> app;
};

} // namespace uitest
