/*
 * Fills the global font buffer, or leaves the whole job to a replaceable function when one is set.
 */
#include "app/Resources.h"

#include "core/ResourceBuffer.h"
#include "core/StaticTables.h"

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
    if (backend()) {
        backend()();
        return;
    }
    // A missing file leaves the buffer empty.
    Buffer bytes = LoadResourceBuffer("Inter-VariableFont_slnt,wght.ttf");
    res::Inter_VariableFont_slnt_wght_ttf = std::move(bytes);
}

std::function<void()> setLoadResourcesBackend(std::function<void()> next)
{
    // Handing back the old function lets a caller restore it afterwards.
    return std::exchange(backend(), std::move(next));
}

} // namespace res
