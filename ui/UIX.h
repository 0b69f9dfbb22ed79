#pragma once
// The base UI unit: the size of a fixed 92-character sample text in the
// default font (default face, 12, 400) at scale 1, measured once at start-up
// with the platform's text measurement (GetTextWidthF, GetFontHeight). Until
// then the base size is (1, 1).
#include "ui/Font.h"
#include "ui/Geometry.h"

#include <string_view>

// The longest length in UI units read back from the settings (column widths,
// divider positions): a longer or negative one was not stored by the program
// (a settings file edited by hand) and counts as absent.
inline constexpr int kMaxStoredLengthUIX = 16384;

// Measures the base UI unit and keeps it (BaseSizeUIX). Called once by the
// platform's start-up before any window is made.
void InitUIX();
// (ceil(width), trunc(height)) of the sample text in the font at scale 1.
ui::Size GetSizeUIX(const ui::Font& font);
// The measure taken by InitUIX; (1, 1) before it runs.
ui::Size BaseSizeUIX();
// Replaces the base size and returns the previous one (tests put back the
// size they found).
ui::Size SetBaseSizeUIX(ui::Size size);
// The factor by which the font enlarges a UI unit at device scale 1:
// max(1, sample width x 1.09 / base width, sample height / base height);
// 1 while the base size has not been measured.
float FontFactorUIX(const ui::Font& font);
// The sample text that InitUIX measures.
std::string_view SampleTextUIX();

// Ceiling of GetTextWidthF.
int GetTextWidth(float scale, const ui::Font& font, std::string_view text);
