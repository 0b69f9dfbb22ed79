#pragma once
// Loading of the program's resource files at start-up. Until the resource
// loader is in place, loading goes to a replaceable backend that by default
// does nothing.
#include <functional>

namespace res {

// Loads the UI font file from the resources.
void load_resources();

// Installs a backend (empty: nothing happens) and returns the previous one.
std::function<void()> setLoadResourcesBackend(std::function<void()> backend);

} // namespace res
