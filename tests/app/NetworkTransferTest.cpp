// File downloads against the local HTTPS server, mails to a local SMTP sink
// with STARTTLS and AUTH, and the enciphered strings that hold the accounts.
#include "app/FileDownloader.h"
#include "app/Smtp.h"
#include "core/CoreApp.h"
#include "core/CryptedString.h"
#include "core/Encoding.h"
#include "core/Formatter.h"
#include "core/Regex.h"
#include "tests/app/TestServers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using apptest::readText;
using apptest::ScopedHttpOptions;
using apptest::server;
namespace fs = std::filesystem;

// A headless application (the settings, the temporary folder) in a folder
// of its own.
class NetworkTest : public ::testing::Test
{
protected:
    // The configuration folder is redirected before the Application is made, so that its settings
    // land in the temporary folder. A skip returns before that, which leaves app null.
    void SetUp() override
    {
        if (!server().ok())
            GTEST_SKIP() << "openssl or python3 missing: no local servers";
        m_configHome.emplace("XDG_CONFIG_HOME", m_dir.path().c_str());
        m_shell = SetAppShell({});
        app = std::make_unique<Application>();
    }
    // Undoes SetUp in reverse: the application goes while its shell and configuration folder are
    // still in place.
    void TearDown() override
    {
        app.reset();
        SetAppShell(std::move(m_shell));
        m_configHome.reset();
    }

    std::string url(const std::string& name) const { return "https://" + server().host() + "/files/" + name; }

    // Holds the configuration and also the input files that tests write, such as secret.txt and
    // notes.bin.
    testsupport::TempDir m_dir;
    std::unique_ptr<Application> app;

private:
    // Optional, so that the variable is changed only once SetUp has got past its skip check, and
    // is let go in TearDown.
    std::optional<testsupport::ScopedEnv> m_configHome;
    AppShell m_shell;
};

// ---- enciphered strings ------------------------------------------------------

TEST(CryptedString, FormatterWritesTheTextOnlyForAPlainS)
{
    const qv::crypted_string secret("s3cret-pass");
    EXPECT_EQ(qv::sprintf("%s", secret), "s3cret-pass");
    // A width or another conversion writes nothing at all, not even padding: "[%5s][%d]" gives
    // "[][]".
    EXPECT_EQ(qv::sprintf("[%5s][%d]", secret, secret), "[][]");
    EXPECT_EQ(qv::sprintf("smtp://%s:%d", qv::crypted_string("mail.example.org"), 587), "smtp://mail.example.org:587");
    EXPECT_FALSE(secret.empty());
    EXPECT_TRUE(qv::crypted_string().empty());
    // At most 127 bytes; a NUL ends the text.
    EXPECT_EQ(qv::sprintf("%s", qv::crypted_string(std::string(300, 'a'))), std::string(127, 'a'));
    // The explicit length of 5 keeps the NUL and "cd" in the argument; built from the bare
    // literal, the string would already end after "ab".
    EXPECT_EQ(qv::sprintf("%s", qv::crypted_string(std::string("ab\0cd", 5))), "ab");
}

TEST(CryptedString, NeitherTheDebugStreamNorMemoryShowTheText)
{
    std::vector<std::string> log;
    auto old = setDebugLogSink([&log](std::string_view text) { log.emplace_back(text); });
    {
        const qv::crypted_string secret("s3cret-pass");
        QvDebug() << "password " << secret;
        // The stored bytes are not the clear text.
        const auto* bytes = reinterpret_cast<const char*>(&secret);
        EXPECT_EQ(std::string_view(bytes, sizeof secret).find("s3cret"), std::string_view::npos);
        // Two copies of one text hold different bytes (a key word each).
        const qv::crypted_string again("s3cret-pass");
        // Compares the first 128 bytes of each object, so a crypted_string must be at least that
        // large.
        EXPECT_NE(std::string_view(bytes, 128), std::string_view(reinterpret_cast<const char*>(&again), 128));
    }
    // The old sink goes back before the ASSERT below, which returns on failure; the lambda refers
    // to the local log and must not stay installed after it.
    setDebugLogSink(old);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("s3cret"), std::string::npos);
    EXPECT_NE(log[0].find("password "), std::string::npos);
}

// ---- downloads -----------------------------------------------------------------

TEST(FileDownload, SuggestedNamesBecomePlainFileNamesOrAreRefused)
{
    // What follows the last slash is kept, so "a/b/report.pdf" gives "report.pdf", while "a/"
    // leaves nothing and is refused. Also refused are names that start with a dot, hold a control
    // byte or run to 300 characters.
    EXPECT_EQ(PlainDownloadName("report.pdf"), "report.pdf");
    EXPECT_EQ(PlainDownloadName("a/b/report.pdf"), "report.pdf");
    for (const std::string& bad : {std::string(".."), std::string("."), std::string(""), std::string(".x"),
                                   std::string("a\x01.pdf"), std::string("a/"), std::string(300, 'n')})
        EXPECT_EQ(PlainDownloadName(bad), "") << bad;
}

TEST_F(NetworkTest, DownloadTakesTheSuggestedNameAndReportsProgress)
{
    ScopedHttpOptions options(server().caFile());
    struct Case
    {
        const char* suggested;
        const char* stored;
    };
    // The refused suggestions ".." and ".hidden" fall back on the last part of the address,
    // data.bin; "a/b/report2.pdf" is cut to its last part.
    const Case cases[] = {{"report.pdf", "report.pdf"}, {"a/b/report2.pdf", "report2.pdf"},
                          {"..", "data.bin"},           {".hidden", "data.bin"},
                          {"data.bin", "data.bin"}};
    for (const Case& c : cases) {
        // The mode's fields are the kind of answer, the content type, the suggested name and the
        // size in bytes, as in "download|application/pdf|report.pdf|200000".
        server().setMode(std::string("download|application/pdf|") + c.suggested + "|200000");
        FileDownloader downloader;
        std::vector<float> steps;
        // Declared after steps and therefore destroyed first, so the slot can't write to a vector
        // that is gone.
        qv::scoped_connection connection = downloader.progress.connect([&steps](float f) { steps.push_back(f); });
        const std::string path = downloader.downloadFile(url("data.bin"));
        // Tasks still waiting are run before steps is examined, so that progress delivered through
        // the queue is counted too.
        CoreApp::runPendingTasks();
        ASSERT_FALSE(path.empty()) << c.suggested;
        EXPECT_EQ(fs::path(path).filename(), c.stored) << c.suggested;
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(DownloadFolder()));
        EXPECT_EQ(fs::file_size(path), 200000u);
        EXPECT_TRUE(downloader.application);
        ASSERT_FALSE(steps.empty());
        // Progress is a fraction that never falls and ends at exactly the whole, 1.0.
        EXPECT_FLOAT_EQ(steps.back(), 1.0f);
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        // Three of the cases store data.bin, so each file is removed before the next case looks
        // for its own.
        fs::remove(path);
    }
    // The download folder is the owner's alone.
    EXPECT_EQ(fs::status(DownloadFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(NetworkTest, DownloadWithoutApplicationTypeReportsNoProgressAndFailuresLeaveNoFile)
{
    ScopedHttpOptions options(server().caFile());
    // Both modes leave the suggested name empty. The file must still arrive; only the application
    // flag and the progress signal stay off.
    for (const char* mode : {"download|lc-application/pdf||5000", "download|text/plain||5000"}) {
        server().setMode(mode);
        FileDownloader downloader;
        int steps = 0;
        qv::scoped_connection connection = downloader.progress.connect([&steps](float) { ++steps; });
        const std::string path = downloader.downloadFile(url("plain.txt"));
        CoreApp::runPendingTasks();
        EXPECT_FALSE(path.empty()) << mode;
        EXPECT_FALSE(downloader.application) << mode;
        EXPECT_EQ(steps, 0) << mode;
        fs::remove(path);
    }
    server().setMode("404");
    FileDownloader downloader;
    // A failed download is reported as an empty path, and nothing may be left under the name taken
    // from the address.
    EXPECT_EQ(downloader.downloadFile(url("missing.bin")), "");
    EXPECT_FALSE(fs::exists(DownloadFolder() + "/missing.bin"));

    // Takes over from the options above for the rest of the test. The server's certificate doesn't
    // come from this other authority, so the download must fail before a file appears under either
    // the address's name or the suggested x.pdf.
    ScopedHttpOptions untrusted(server().otherCaFile());
    server().setMode("download|application/pdf|x.pdf|100");
    EXPECT_EQ(downloader.downloadFile(url("untrusted.bin")), "");
    EXPECT_FALSE(fs::exists(DownloadFolder() + "/untrusted.bin"));
    EXPECT_FALSE(fs::exists(DownloadFolder() + "/x.pdf"));
}

TEST_F(NetworkTest, DownloadFetchesHttpsAddressesOnly)
{
    // A local file the other protocols would hand over at once.
    const std::string secret = m_dir.write("secret.txt", std::string_view("not for download"));
    const std::string http = "http://" + server().host() + "/files/plain.txt";
    // The server is set to answer with a file, so the plain http address can't fail merely for
    // want of content.
    server().setMode("download|text/plain||100");
    // The upper-case scheme and the localhost form check that neither spelling gets a local file
    // past the refusal.
    for (const std::string& address : {"file://" + secret, "FILE://" + secret, "file://localhost" + secret,
                                       std::string("ftp://127.0.0.1:9/secret.txt"),
                                       std::string("smb://127.0.0.1/share/secret.txt"), http}) {
        FileDownloader downloader;
        EXPECT_EQ(downloader.downloadFile(address), "") << address;
        EXPECT_FALSE(fs::exists(DownloadFolder() + "/secret.txt")) << address;
    }
    // The same server through https gives the file.
    ScopedHttpOptions options(server().caFile());
    FileDownloader downloader;
    const std::string path = downloader.downloadFile(url("plain.txt"));
    EXPECT_FALSE(path.empty());
    fs::remove(path);
}

// ---- mail -------------------------------------------------------------------------

// The SMTP sink beside the HTTPS server, with the same certificate.
class SmtpSink
{
public:
    // Starts the Python server and waits until it has written its port number to a file in m_dir,
    // looking every 20 ms for at most 20 seconds. If the process doesn't start or the file doesn't
    // appear, ok() is false and the port stays 0.
    explicit SmtpSink(const std::string& mode)
    {
        const std::string script = std::string(FERROWIN_SOURCE_DIR) + "/tests/app/smtp_server.py";
        const std::string d = m_dir.path().string(), cert = server().certFile(), key = server().keyFile();
        // The array only points into the local strings above, so they must live until spawnQuiet
        // returns; the null pointer ends the list.
        const char* argv[] = {"/usr/bin/python3", script.c_str(), cert.c_str(), key.c_str(),
                              d.c_str(),          mode.c_str(),   nullptr};
        m_ok = apptest::spawnQuiet(m_pid, argv);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_ok && !fs::exists(m_dir.path() / "port") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop also ends at the deadline, so the file is looked for once more before it is
        // read.
        m_ok = m_ok && fs::exists(m_dir.path() / "port");
        if (m_ok)
            m_port = std::stoi(readText(m_dir.path() / "port"));
    }
    ~SmtpSink()
    {
        // The check matters because kill with -1, the initial value, would signal every process
        // the user may signal. Waiting after the kill reaps the child, so it has ended before
        // m_dir is destroyed.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ok() const { return m_ok; }
    int port() const { return m_port; }
    std::string mail(int n) const { return readText(m_dir.path() / ("mail-" + std::to_string(n))); }
    // One address per line, taken from the envelope and not from the message's To header, so it
    // also shows recipients that the header leaves out.
    std::string recipients(int n) const { return readText(m_dir.path() / ("rcpt-" + std::to_string(n))); }
    // Mails are numbered from 1 in each sink's own folder, so a test proves that nothing more
    // arrived by asking for the next number.
    bool received(int n) const { return fs::exists(m_dir.path() / ("mail-" + std::to_string(n))); }

private:
    testsupport::TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ok = false;
};

class MailTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only, so the skip has to be
        // checked for here.
        if (IsSkipped())
            return;
        // The lambda reads date at each call, so the Date header is known in advance and whole
        // messages can be compared.
        m_clock = SetSmtpClock([this] { return date; });
    }
    void TearDown() override
    {
        if (!IsSkipped())
            SetSmtpClock(m_clock);
        NetworkTest::TearDown();
    }
    // Writes the settings behind Smtp::Account0. Tests call it again to change the password or
    // port, and make a new Smtp object for each mail, so the latest values apply.
    void account(int port, int tls = 2, const char* password = "s3cret-pass")
    {
        app->writeProfileString("Smtp0", "host", "127.0.0.1");
        app->writeProfileInt("Smtp0", "port", port);
        app->writeProfileString("Smtp0", "user", "mailer");
        app->writeProfileString("Smtp0", "password", password);
        app->writeProfileInt("Smtp0", "tls", tls);
        app->writeProfileString("Smtp", "name", "Ferrowin");
        app->writeProfileString("Smtp", "address", "noreply@ferrowin.test");
    }

    DateTime date{2026, 12, 14, 9, 30, 5};

private:
    std::function<DateTime()> m_clock;
};

// The message up to its HTML part, as the mail format lays it out.
std::string expectedHead(const DateTime& date, const std::string& to, bool mixed)
{
    std::string m = "Date: " + qv::to_smtp(date) + "\r\n" + "To: " + to + "\r\n" +
                    "From: Ferrowin <noreply@ferrowin.test>\r\n" + "Subject: Report\r\n" + "MIME-Version: 1.0\r\n";
    // With an attachment, the text parts become the first part of an outer multipart, which the
    // caller must continue and close. Without one, the headers below belong to the message itself.
    if (mixed)
        m += "Content-Type: multipart/mixed; boundary=\"MixedBoundary\"\r\n"
             "\r\n"
             "--MixedBoundary\r\n";
    // The body is fixed, so callers must send "Hello<br/>World"; its plain-text part has the <br/>
    // turned into a line break.
    m += "Content-Transfer-Encoding: 8bit\r\n"
         "Content-Type: multipart/alternative; boundary=AlternativeBoundary\r\n"
         "\r\n"
         "--AlternativeBoundary\r\n"
         "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
         "\r\n"
         "Hello\r\nWorld\r\n"
         "--AlternativeBoundary\r\n"
         "Content-Type: text/html; charset=\"UTF-8\"\r\n"
         "\r\n" +
         ProduceHtml("Hello<br/>World") +
         "\r\n"
         "--AlternativeBoundary--\r\n";
    return m;
}

TEST_F(MailTest, MailsWithAndWithoutAttachmentReachTheSink)
{
    SmtpSink sink("starttls");
    if (!sink.ok())
        GTEST_SKIP() << "python3-aiosmtpd missing: no SMTP sink";
    ScopedHttpOptions options(server().caFile());
    account(sink.port());

    // Standard error and the debug log are both captured during the first send, since the password
    // could leak through either.
    testing::internal::CaptureStderr();
    std::vector<std::string> log;
    auto oldSink = setDebugLogSink([&log](std::string_view text) { log.emplace_back(text); });
    bool sent = Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Report", "Hello<br/>World", "");
    // Put back before the first ASSERT can leave the test, because the sink refers to the local
    // log.
    setDebugLogSink(oldSink);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(sink.received(1));
    EXPECT_EQ(sink.mail(1), expectedHead(date, "Ann <ann@example.test>", false));
    EXPECT_EQ(sink.recipients(1), "ann@example.test\n");
    for (const std::string& said : log)
        EXPECT_EQ(said.find("s3cret"), std::string::npos);
    EXPECT_EQ(err.find("s3cret"), std::string::npos);
    // The login also travels as base64 of NUL, user, NUL, password, which a search for the clear
    // text would miss. The length is 1 + 6 + 1 + 11 = 19 and must be given, as the text starts
    // with a NUL.
    EXPECT_EQ(err.find(EncodeBase64(std::string_view("\0mailer\0s3cret-pass", 19), 0)), std::string::npos);

    // A 100-byte attachment, a recipient with a non-ASCII letter, the support
    // copy.
    const std::string file = m_dir.write("notes.bin", std::string(100, '\x5A'));
    // Set only now, so the first mail above had a single recipient.
    app->writeProfileString("Smtp", "support", "support@ferrowin.test");
    ASSERT_TRUE(Smtp(Smtp::Account0).sendMail("Zo\xC3\xAB", "zoe@example.test", "Report", "Hello<br/>World", file));
    ASSERT_TRUE(sink.received(2));
    // 100 bytes make 136 base64 characters, which wrap into lines of 72 and 64.
    const std::string base64 = EncodeBase64(std::string_view(std::string(100, '\x5A')), 72);
    std::string lines;
    // The encoder breaks lines with a bare LF, while the mail carries CR LF.
    for (char c : base64)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The name's four bytes 5A 6F C3 AB encode to Wm/Dqw==, and the encoded word replaces the name
    // alone; the address stays readable.
    EXPECT_EQ(sink.mail(2), expectedHead(date, "=?UTF-8?B?Wm/Dqw==?= <zoe@example.test>", true) +
                                "--MixedBoundary\r\n"
                                "Content-Type: application/octet-stream\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment; filename=\"notes.bin\"\r\n"
                                "\r\n" +
                                lines + "--MixedBoundary--\r\n");
    // The expected text comes from the same encoder, so the wrap at 72 is checked on its own here.
    EXPECT_EQ(lines.find("\r\n"), 72u);
    // The support address gets the mail through the envelope alone: the To header compared above
    // names just the first recipient.
    EXPECT_EQ(sink.recipients(2), "zoe@example.test\nsupport@ferrowin.test\n");
}

// A line break in the subject is dropped and the mail still goes out, whereas one in the address
// makes sendMail refuse. One mail therefore arrives, and every later attempt must fail.
TEST_F(MailTest, HeaderInjectionAndEveryFailureSendNothing)
{
    SmtpSink sink("starttls");
    if (!sink.ok())
        GTEST_SKIP() << "python3-aiosmtpd missing: no SMTP sink";
    ScopedHttpOptions options(server().caFile());
    account(sink.port());
    ASSERT_TRUE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Hi\r\nBcc: x@y", "Hello", ""));
    ASSERT_TRUE(sink.received(1));
    // "Hi\r\nBcc: x@y" becomes "HiBcc: x@y" on a single line, so no Bcc header comes into being.
    EXPECT_NE(sink.mail(1).find("\r\nSubject: HiBcc: x@y\r\n"), std::string::npos);
    EXPECT_EQ(sink.recipients(1), "ann@example.test\n");

    // Refused addresses, an unreadable attachment, a text holding a NUL byte,
    // a wrong password, an untrusted certificate: false and nothing arrives.
    EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test>\r\nRCPT TO:<x@y", "Hi", "Hello", ""));
    EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Hi", "Hello", "/nonexistent/file"));
    // A NUL byte would end the upload early: such a text is not sent cut short.
    EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Hi", std::string("Hel\0lo", 6), ""));
    // The subject is held to the same rule as the body; the length of 3 keeps the NUL and the "i"
    // in the string.
    EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", std::string("H\0i", 3), "Hello", ""));
    account(sink.port(), 2, "wrong");
    EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Hi", "Hello", ""));
    // The right password goes back first, so that the certificate alone can make the next attempt
    // fail.
    account(sink.port());
    {
        ScopedHttpOptions untrusted(server().otherCaFile());
        EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Hi", "Hello", ""));
    }
    // Only the first mail got through, so any of the failed attempts that had arrived would be
    // number 2.
    EXPECT_FALSE(sink.received(2));

    // No account at all (another account's section is empty): no connection.
    EXPECT_FALSE(Smtp(Smtp::Account1).sendMail("Ann", "ann@example.test", "Hi", "Hello", ""));
    // A server without STARTTLS is refused, TLS being required in every mode.
    SmtpSink plain("plain");
    // An assertion and not a skip, because the same script has already started once in this test.
    ASSERT_TRUE(plain.ok());
    // Mode 0 in place of the default 2 shows that a lower setting doesn't let the mail go out
    // unencrypted.
    account(plain.port(), 0);
    EXPECT_FALSE(Smtp(Smtp::Account0).sendMail("Ann", "ann@example.test", "Hi", "Hello", ""));
    EXPECT_FALSE(plain.received(1));
}

} // namespace
