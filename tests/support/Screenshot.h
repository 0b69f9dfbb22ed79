#pragma once
// Where the window tests put the pictures of what they drew, for a person to
// look at: the folder FERROWIN_TEST_SCREENSHOTS names, or "test-screenshots"
// in the build folder. A picture is never a test's verdict: one that cannot
// be written is a note on the error output, and the test goes on.
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// The folder the pictures go to (not created).
std::filesystem::path screenshotFolder();

// Writes the picture `name` (".png" appended) into the folder, which is
// created when missing: `write` writes the PNG file at the path it is given
// and says whether it did. True when the picture was written.
bool saveScreenshot(const std::string& name, const std::function<bool(const std::string& path)>& write);

} // namespace testsupport
