#include "app/Resources.h"

#include <utility>

namespace res {
namespace {
std::function<void()>& backend()
{
    static std::function<void()> current;
    return current;
}
} // namespace

void load_resources()
{
    if (backend())
        backend()();
}

std::function<void()> setLoadResourcesBackend(std::function<void()> next)
{
    return std::exchange(backend(), std::move(next));
}

} // namespace res
