// HTTPS requests and the update check, against a local HTTPS server with a
// certificate authority of its own.
#include "app/HttpRequest.h"
#include "core/CoreApp.h"
#include "tests/app/TestServers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using apptest::ScopedHttpOptions;
using apptest::server;

// A headless application whose boxes are captured.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves the fixture half set up, and gtest still runs TearDown, so `app` can
        // be null there.
        if (!server().ok())
            GTEST_SKIP() << "openssl or python3 missing: no local HTTPS server";
        m_configHome.emplace("XDG_CONFIG_HOME", m_dir.path().c_str());
        m_shell = SetAppShell({});
        // The lambda holds `this`, so TearDown must put the previous backend back before the
        // fixture goes. It answers 0 at once and never calls the completion.
        m_boxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion) {
            boxes.push_back(r.title + "|" + r.message);
            return 0;
        });
        m_request = Application::setVersionRequest(RequestVersion);
        app = std::make_unique<Application>();
        app->writeProfileString("Update", "host", server().host());
    }
    void TearDown() override
    {
        // Cancelling comes before the application is destroyed, because destroying it joins the
        // worker pool and would otherwise wait for a transfer still running.
        CancelVersionRequests();
        app.reset();
        Application::setVersionRequest(m_request);
        SetMessageBoxBackend(m_boxes);
        SetAppShell(std::move(m_shell));
        m_configHome.reset();
    }
    // Runs the GUI tasks until `count` requests reached the server and
    // `boxCount` boxes were shown, then a little longer, so that a reply
    // that should show nothing has had its chance to.
    void settle(size_t count, size_t boxCount = 0)
    {
        // Reaching the deadline fails nothing by itself; the caller's checks on the counts do
        // that. `count` is a total of the server's log, not a number of new requests, so callers
        // pass `before + n`.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((server().requests().size() < count || boxes.size() < boxCount) &&
               std::chrono::steady_clock::now() < deadline)
            CoreApp::repeatProcessEvents(20);
        const auto more = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        while (std::chrono::steady_clock::now() < more)
            CoreApp::repeatProcessEvents(20);
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<Application> app;
    std::vector<std::string> boxes;

private:
    // Optional, so that the variable is set only once the server is known to run, and is restored
    // at a chosen point of TearDown.
    std::optional<testsupport::ScopedEnv> m_configHome;
    AppShell m_shell;
    MessageBoxShow m_boxes;
    std::function<void()> m_request;
};

} // namespace

TEST(Versions, ComparedPartByPartAsNumbers)
{
    // 1.10.0 is newer because 10 > 2 as numbers, though as text it would sort before 1.2.0.
    for (const char* v : {"1.2.1", "1.3", "1.10.0", "1.2.0.1", "2"})
        EXPECT_TRUE(IsNewerVersion(v, "1.2.0")) << v;
    // Missing parts count as zero, so 1.2 equals 1.2.0. Text that does not start with a number is
    // never newer, not even "v9".
    for (const char* v : {"1.2.0", "1.2", "1.2.0.0", "1.1.9", "", "abc", "v9"})
        EXPECT_FALSE(IsNewerVersion(v, "1.2.0")) << v;
}

TEST(Versions, XmlAttributesOfTheRoot)
{
    // A value with trailing letters is rejected whole: "12a" gives 0, not 12.
    EXPECT_EQ(XmlReadInt("<v n=\"12a\"/>", "n"), 0);
    EXPECT_EQ(XmlReadInt("<v n=\"-7\"/>", "n"), -7);
    EXPECT_EQ(XmlReadInt("not xml", "n"), 0);
    EXPECT_EQ(XmlReadString("not xml", "n"), "");
    EXPECT_EQ(XmlReadString("<v n=\"a&amp;b\"/>", "n"), "a&b");
    EXPECT_EQ(XmlReadString("<v m=\"1\"/>", "n"), "");
}

TEST_F(UpdateCheck, ANewerVersionIsAnnouncedOncePerRequest)
{
    ScopedHttpOptions options(server().caFile());
    server().setMode("version:9.0.0");
    const size_t before = server().requests().size();
    app->requestVersion();
    settle(before + 1, 1);
    ASSERT_EQ(server().requests().size(), before + 1);
    EXPECT_EQ(server().requests().back(), "/util/version.php?app=frw");
    // The box has an empty title, so the recorded text starts with the separator.
    EXPECT_EQ(boxes, std::vector<std::string>{"|New version 9.0.0 is available!"});

    // Two requests made back to back are not merged: with the first one they make three requests
    // and three boxes.
    app->requestVersion();
    app->requestVersion();
    settle(before + 3, 3);
    EXPECT_EQ(boxes.size(), 3u);

    // The same or an older version shows nothing.
    boxes.clear();
    server().setMode("version:" + app->version);
    app->requestVersion();
    settle(before + 4);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UpdateCheck, FailedTransfersShowNothing)
{
    struct Case
    {
        const char* mode;
        // Whether the client is given the authority that signed the server's certificate, or
        // another one.
        bool trusted;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        {"404", true, {}},
        {"version:9.0.0", false, {}},
        {"big", true, {}},
        {"stall", true, std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        ScopedHttpOptions options(c.trusted ? server().caFile() : server().otherCaFile(), c.timeout);
        server().setMode(c.mode);
        const size_t before = server().requests().size();
        app->requestVersion();
        // With the wrong authority the connection fails before a request is logged, so there is no
        // new one to wait for.
        settle(c.trusted ? before + 1 : before);
        // The 1500 ms limit outlasts the 800 ms that settle adds, so more rounds are run for the
        // timeout to be reported.
        if (c.timeout.count() > 0)
            for (int i = 0; i < 150; ++i)
                CoreApp::repeatProcessEvents(20);
        EXPECT_TRUE(boxes.empty()) << c.mode;
    }
    // A closed port and an empty host.
    EXPECT_FALSE(HttpRequest::syncRequest("127.0.0.1:1", "/util/version.php?app=frw"));
    EXPECT_FALSE(HttpRequest::syncRequest("", "/util/version.php?app=frw"));
    // An unchanged count shows that the check sends nothing when the host is empty.
    const size_t before = server().requests().size();
    app->writeProfileString("Update", "host", "");
    server().setMode("version:9.0.0");
    app->requestVersion();
    settle(before);
    EXPECT_EQ(server().requests().size(), before);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UpdateCheck, QuittingWhileTheServerStallsEndsAtOnce)
{
    ScopedHttpOptions options(server().caFile());
    server().setMode("stall");
    const size_t before = server().requests().size();
    app->requestVersion();
    // The request must have reached the server first, so that the cancel meets a transfer under
    // way. The clock starts afterwards and leaves this wait out.
    settle(before + 1);
    const auto start = std::chrono::steady_clock::now();
    CancelVersionRequests();
    app.reset(); // joins the worker pool
    // Far below the 20 s transfer limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(boxes.empty());
}
