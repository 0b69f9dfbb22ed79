#pragma once
// GTK calls signal handlers from C frames, which an exception must not
// unwind. GUARDED_CALLBACK(fn) is G_CALLBACK(fn) for a handler whose
// failures stop at the boundary: an exception is reported under the
// handler's name (qv::guarded, core/Guarded.h) and GTK gets the handler
// type's zero (FALSE: the event goes on to GTK's own handling), or with
// GUARDED_CALLBACK_OR the value given.
// GUARDED_SOURCE does the same for GLib sources.
#include "core/Guarded.h"

#include <glib-object.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace platform_detail {

template <std::size_t N>
struct CallbackName
{
    char text[N];
    constexpr CallbackName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <CallbackName Name, auto Fn, auto Failed>
struct GuardedCallback;

template <CallbackName Name, class R, class... Args, R (*Fn)(Args...), auto Failed>
struct GuardedCallback<Name, Fn, Failed>
{
    static R call(Args... args) noexcept
    {
        if constexpr (std::is_void_v<R>)
            qv::guarded(Name.text, [&] { Fn(args...); });
        else
            return qv::guarded(Name.text, static_cast<R>(Failed), [&] { return Fn(args...); });
    }
};

} // namespace platform_detail

#define GUARDED_CALLBACK(fn) G_CALLBACK((&::platform_detail::GuardedCallback<#fn, &fn, 0>::call))
// The same with the value GTK gets when the handler threw (TRUE where the
// handler always takes the event).
#define GUARDED_CALLBACK_OR(fn, failed) G_CALLBACK((&::platform_detail::GuardedCallback<#fn, &fn, failed>::call))

// The same for a GLib source function (timeout, idle, Unix signal), which
// returns `failed` (G_SOURCE_CONTINUE or G_SOURCE_REMOVE) when it threw.
#define GUARDED_SOURCE(fn, failed)                                                                                      \
    (+[](gpointer data) -> gboolean { return qv::guarded(#fn, gboolean(failed), [data] { return fn(data); }); })
