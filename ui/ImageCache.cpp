#include "ui/ImageCache.h"

#include <utility>

namespace {
std::function<void()>& backend()
{
    static std::function<void()> current;
    return current;
}
} // namespace

void ClearImageCache()
{
    if (backend())
        backend()();
}

std::function<void()> SetClearImageCacheBackend(std::function<void()> next)
{
    return std::exchange(backend(), std::move(next));
}
