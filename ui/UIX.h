#pragma once
// The base UI unit: the size of a fixed sample text in the default font
// face at size 12 and weight 400. Text is measured by a backend that the
// platform's font layer installs; until then a fixed-pitch estimate is used.
#include "ui/Font.h"
#include "ui/Geometry.h"

#include <functional>
#include <string_view>

// Measures the base UI unit and keeps it (BaseSizeUIX).
void InitUIX();
// The size (ceiling of the width, height) of the sample text in the font.
ui::Size GetSizeUIX(const ui::Font& font);
// The measure taken by InitUIX.
ui::Size BaseSizeUIX();

// Width and line height of one line of text in a font.
using TextMeasurer = std::function<ui::Size(const ui::Font&, std::string_view)>;
// Installs the measurer (empty: the estimate) and returns the previous.
TextMeasurer SetTextMeasurer(TextMeasurer measurer);
