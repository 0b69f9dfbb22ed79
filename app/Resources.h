#pragma once
// Loading of the program's resource files at start-up. Tests may put a
// backend in place of the loader.
#include <functional>

namespace res {

// Reads the UI font file of the resources into
// res::Inter_VariableFont_slnt_wght_ttf (empty when the file is missing).
void load_resources();

// Installs a backend (empty: the loader) and returns the previous one.
std::function<void()> setLoadResourcesBackend(std::function<void()> backend);

} // namespace res
