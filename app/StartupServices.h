#pragma once
#include <string>
// Hands the services of the MIDI, resource, network, vector-maths, toolkit
// and platform code to the framework's start-up (see core/Startup.h). The
// process entry calls it first.
void InstallStartupServices();

// The file name of the interface face bundled with the program.
inline constexpr const char* kUiFontFile = "Inter-VariableFont_slnt,wght.ttf";
// Registers the bundled interface face with the font system and makes its
// family the toolkit's default face; the family, or empty (default face left
// as it was) when the file is missing or cannot be registered. Part of the
// resource step of start-up.
std::string RegisterUiFont();

// The notice shown when a name took characters the instrument cannot store.
inline constexpr const char* kFoldedNameNotice =
    "Names hold only the characters the instrument can show: each other character was replaced by \"?\".";
