#pragma once
// The fixture of the application tests in real windows under Xvfb: the
// platform's painter, text, image and native backends with an Application
// for the duration of one test, everything put back afterwards.
#include "platform/NListViewGtk.h"
#include "tests/platform/RealAppTest.h"

namespace apptest {

using RealWindowFixture = pt::RealAppTest;

} // namespace apptest
