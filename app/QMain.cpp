/*
 * Runs the application through a replaceable function held in a static, or with the real delegate
 * while that function is empty.
 */
#include "app/QMain.h"

#include "app/AppDelegate.h"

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
    return RunApplication<AppDelegate>();
}

std::function<int()> SetQMainBackend(std::function<int()> next)
{
    return std::exchange(backend(), std::move(next));
}
