#pragma once
// The toolkit's process-wide cache of images loaded by resource name, and the
// image file extensions the toolkit reads.
#include "core/Vector.h"

#include <functional>
#include <string>

namespace ui {
class Image;
}

// The cached image of the resource: made and loaded (loadResource) on the
// first request, the same image afterwards. A resource that fails to load
// stays cached as an empty image, so it is looked up once. The pointer stays
// valid until the cache is cleared. GUI thread only.
ui::Image* CacheImage(const std::string& name);
// CacheImage of "<code>.png".
ui::Image* CountryIcon(const std::string& code);
// CacheImage of "<name>5.png".
ui::Image* OSIcon(const std::string& name);

// Destroys every cached image and empties the cache, then calls the
// installed observer, if any. Called once when the framework shuts down.
void ClearImageCache();
// Installs an observer of ClearImageCache (empty: none) and returns the previous one.
std::function<void()> SetClearImageCacheBackend(std::function<void()> backend);

// "jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "ico", "icns".
qv::vector<std::string> ImageFormats();
