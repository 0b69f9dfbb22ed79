#pragma once
// Emitting a widget's signal from any thread: at once on the GUI thread,
// else posted to the GUI queue, where it is dropped when the widget's
// liveness token has expired by then.
#include "core/CoreApp.h"
#include "core/Signal.h"

#include <memory>
#include <utility>

namespace ui {

template <class... Args>
void EmitOnGui(qv::signal<Args...>& signal, std::weak_ptr<int> alive, Args... args)
{
    if (CoreApp::isGuiThread()) {
        signal(args...);
        return;
    }
    CoreApp::post([&signal, alive = std::move(alive), args...] {
        if (!alive.expired())
            signal(args...);
    });
}

} // namespace ui
