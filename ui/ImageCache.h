#pragma once
// The toolkit's process-wide image cache. Until the cache is in place,
// clearing goes to a replaceable backend that by default does nothing.
#include <functional>

// Destroys every cached image and empties the cache.
void ClearImageCache();

// Installs a backend (empty: nothing happens) and returns the previous one.
std::function<void()> SetClearImageCacheBackend(std::function<void()> backend);
