#include "app/QMain.h"

#include "core/CoreApp.h"

#include <utility>

namespace {
std::function<int()>& backend()
{
    static std::function<int()> current;
    return current;
}
} // namespace

int qmain()
{
    if (backend())
        return backend()();
    CoreApp app;
    CoreApp::runPendingTasks();
    return 0;
}

std::function<int()> SetQMainBackend(std::function<int()> next)
{
    return std::exchange(backend(), std::move(next));
}
