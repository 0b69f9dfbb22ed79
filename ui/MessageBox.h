#pragma once
// Message boxes. Until the toolkit's dialogs are in place, the boxes go to a
// replaceable backend; the default writes the title and the message to the
// standard error stream and returns at once.
#include <functional>
#include <string_view>

// The platform's handle of a top-level window.
struct WindowId__;

// Shows a modal box with the error icon, the message, the title and one OK
// button over the parent window (none when null); returns when it is closed.
void error(std::string_view message, std::string_view title, WindowId__* parent = nullptr);

using MessageBoxBackend = std::function<void(std::string_view message, std::string_view title, WindowId__* parent)>;
// Installs the backend of error() (empty: the default) and returns the previous.
MessageBoxBackend SetErrorBoxBackend(MessageBoxBackend backend);
