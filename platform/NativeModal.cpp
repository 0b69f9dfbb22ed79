#include "platform/NativeModal.h"

namespace NativeModal {

namespace {
int g_depth = 0; // GUI thread only
}

void raise() { ++g_depth; }

void lower()
{
    if (g_depth > 0)
        --g_depth;
}

int depth() { return g_depth; }

} // namespace NativeModal
