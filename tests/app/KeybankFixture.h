#pragma once
// A real display for the keybank dialog and list tests: the platform's
// backends installed over the toolkit's, an application object with its
// settings in a temporary configuration folder, and everything put back
// afterwards (the app tests share one process). Pumped with
// pt::pumpTasksUntil.
#include "tests/platform/RealAppTest.h"

namespace kbtest {

using DisplayTest = pt::RealAppTest;

} // namespace kbtest
