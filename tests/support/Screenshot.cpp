/*
 * Hands the caller's writer a path in the screenshot folder and reports a failure only through
 * stderr and the return value.
 */
#include "tests/support/Screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace testsupport {

std::filesystem::path screenshotFolder()
{
    // A variable set to empty counts as unset.
    if (const char* asked = std::getenv("FERROWIN_TEST_SCREENSHOTS"); asked && *asked)
        return asked;
    return std::filesystem::path(FERROWIN_BINARY_DIR) / "test-screenshots";
}

bool saveScreenshot(const std::string& name, const std::function<bool(const std::string& path)>& write)
{
    const std::filesystem::path folder = screenshotFolder();
    const std::string path = (folder / (name + ".png")).string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Without a folder the writer is not called; only then does the note below carry a system
    // reason.
    if (!ec && write(path))
        return true;
    std::fprintf(stderr, "note: screenshot %s not written%s%s\n", path.c_str(), ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return false;
}

} // namespace testsupport
