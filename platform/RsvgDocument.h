#pragma once
// The private part of SVG documents over librsvg, rendering on cairo image
// surfaces.
#include "ui/SVG_Document.h"

namespace ui {

// A new librsvg document part (empty until loaded).
std::unique_ptr<SVG_DocumentPrivate> CreateRsvgDocument();
// Installs it as the maker of SVG documents' private parts.
void InstallSVGBackend();

} // namespace ui
