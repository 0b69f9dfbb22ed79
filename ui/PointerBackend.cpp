/*
 * Holds the one installed pointer backend, created empty on first use, and lets callers replace or
 * read it.
 */
#include "ui/PointerBackend.h"

#include <utility>

namespace ui {

namespace {
PointerBackend& backend()
{
    static PointerBackend b;
    return b;
}
} // namespace

PointerBackend SetPointerBackend(PointerBackend b) { return std::exchange(backend(), std::move(b)); }

const PointerBackend& GetPointerBackend() { return backend(); }

} // namespace ui
