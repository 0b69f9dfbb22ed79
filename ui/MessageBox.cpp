#include "ui/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
MessageBoxBackend& backend()
{
    static MessageBoxBackend current;
    return current;
}
} // namespace

void error(std::string_view message, std::string_view title, WindowId__* parent)
{
    if (backend()) {
        backend()(message, title, parent);
        return;
    }
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(message.size()), message.data());
}

MessageBoxBackend SetErrorBoxBackend(MessageBoxBackend next)
{
    return std::exchange(backend(), std::move(next));
}
