/*
 * Keeps one process-wide table from resource name to image. The country and system icon functions
 * build a file name and go through CacheImage, so they share entries with direct requests for that
 * name.
 */
#include "ui/ImageCache.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "ui/Image.h"

#include <memory>
#include <unordered_map>
#include <utility>

namespace {

std::function<void()>& backend()
{
    static std::function<void()> current;
    return current;
}

using ImageMap = std::unordered_map<std::string, std::unique_ptr<ui::Image>>;

ImageMap& imageCache()
{
    static ImageMap cache = [] {
        ImageMap m;
        m.max_load_factor(1.0f);
        return m;
    }();
    return cache;
}

} // namespace

ui::Image* CacheImage(const std::string& name)
{
    // operator[] inserts a null slot for a new name, which marks it as not yet loaded. The images
    // sit behind unique_ptr, so growth of the map does not move them.
    auto& slot = imageCache()[name];
    if (!slot) {
        slot = std::make_unique<ui::Image>();
        slot->loadResource(name);
    }
    return slot.get();
}

ui::Image* CountryIcon(const std::string& code) { return CacheImage(qv::sprintf("%s.png", code)); }

ui::Image* OSIcon(const std::string& name) { return CacheImage(qv::sprintf("%s5.png", name)); }

void ClearImageCache()
{
    // The images are gone before the observer runs, so it must not use pointers obtained earlier.
    imageCache().clear();
    if (backend())
        backend()();
}

std::function<void()> SetClearImageCacheBackend(std::function<void()> next)
{
    return std::exchange(backend(), std::move(next));
}

qv::vector<std::string> ImageFormats()
{
    return qx<char>::split("jpg;jpeg;png;bmp;webp;gif;tif;tiff;ico;icns", ';');
}
