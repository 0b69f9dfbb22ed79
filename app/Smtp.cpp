/*
 * Sends one HTML mail, with a plain-text version and an optional attached file, through libcurl.
 * The constructor loads one of three accounts into impl, while the sender's name and address come
 * from a settings section common to all. sendMail checks its arguments, lets BuildMailMessage put
 * the whole MIME text together in memory and moves it into impl::send; libcurl then fetches it in
 * pieces through payload_source. payload and position describe the one running transfer, so an
 * object must not send from two threads at once. An empty message means failure, which callers see
 * as false.
 */
#include "app/Smtp.h"

#include "app/HttpRequest.h"
#include "core/CoreApp.h"
#include "core/Encoding.h"
#include "core/Formatter.h"
#include "core/Paths.h"
#include "core/Regex.h"

#include <curl/curl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

std::mutex& clockMutex()
{
    static std::mutex m;
    return m;
}
// Read or replace the clock only while holding clockMutex.
std::function<DateTime()>& clockHook()
{
    static std::function<DateTime()> clock;
    return clock;
}

DateTime mailDate()
{
    std::lock_guard<std::mutex> lock(clockMutex());
    // The hook runs with the mutex held, so it must not call SetSmtpClock: std::mutex cannot be
    // locked twice by one thread.
    return clockHook() ? clockHook()() : DateTime::now();
}

// A header value on one line: CR and LF removed.
std::string oneLine(std::string text)
{
    // A line break left in a name or subject would start a new header line in the mail.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Addresses are refused, not trimmed, since an altered address could be a different mailbox. An
// angle bracket would break the <...> form they are written in. An empty address passes this test.
bool addressAllowed(const std::string& address)
{
    return address.find_first_of("\r\n<>") == std::string::npos;
}

bool isAscii(const std::string& text)
{
    // The bytes are read as unsigned: where char is signed, those from 128 up would be negative
    // and pass as ASCII.
    for (unsigned char c : text)
        if (c >= 128)
            return false;
    return true;
}

// Base64 lines of 72 characters, each ended by CR LF.
std::string base64Lines(const std::string& bytes)
{
    const std::string lines = EncodeBase64(std::string_view(bytes), 72);
    std::string out;
    out.reserve(lines.size() + lines.size() / 72 + 2);
    for (char c : lines) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::string setting(const char* section, const char* key)
{
    CoreApp* core = CoreApp::instance();
    // Without a CoreApp the settings read as empty, which sendMail treats as an account that is
    // not set up.
    return core ? core->readProfileString(section, key, "") : std::string();
}

int settingInt(const char* section, const char* key)
{
    CoreApp* core = CoreApp::instance();
    return core ? core->readProfileInt(section, key, 0) : 0;
}

} // namespace

std::function<DateTime()> SetSmtpClock(std::function<DateTime()> clock)
{
    std::lock_guard<std::mutex> lock(clockMutex());
    return std::exchange(clockHook(), std::move(clock));
}

std::string BuildMailMessage(const DateTime& date, const std::string& fromName, const std::string& fromAddress,
                             const std::string& toName, const std::string& toAddress, const std::string& subject,
                             const std::string& body, const std::string& attachment)
{
    if (!addressAllowed(toAddress) || !addressAllowed(fromAddress))
        return {};
    std::string file;
    // The file is read before the text is built, so an unreadable attachment yields no message at
    // all instead of a mail that lacks it.
    if (!attachment.empty()) {
        std::ifstream in(attachment, std::ios::binary);
        if (!in)
            return {};
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return {};
    }
    const std::string name = oneLine(toName);
    std::string m;
    m += qv::sprintf("Date: %s\r\n", qv::to_smtp(date));
    // Mail headers are plain ASCII, so another name goes out as a Base64 encoded word: "Jörg"
    // becomes =?UTF-8?B?SsO2cmc=?=.
    if (isAscii(name))
        m += qv::sprintf("To: %s <%s>\r\n", name, toAddress);
    else
        m += qv::sprintf("To: =?UTF-8?B?%s?= <%s>\r\n", EncodeBase64(std::string_view(name), 0), toAddress);
    m += qv::sprintf("From: %s <%s>\r\n", oneLine(fromName), fromAddress);
    m += qv::sprintf("Subject: %s\r\n", oneLine(subject));
    m += "MIME-Version: 1.0\r\n";
    // The blank line ends the mail's own header, so with an attachment the next two header lines
    // belong to the first part of the mixed body. Without one they still belong to the mail
    // itself.
    if (!attachment.empty())
        m += "Content-Type: multipart/mixed; boundary=\"MixedBoundary\"\r\n\r\n--MixedBoundary\r\n";
    m += "Content-Transfer-Encoding: 8bit\r\n";
    m += "Content-Type: multipart/alternative; boundary=AlternativeBoundary\r\n\r\n";
    // In multipart/alternative the preferred form comes last, so the plain text must stay ahead of
    // the HTML.
    m += "--AlternativeBoundary\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\n";
    m += ReplaceEmptyLines(StripHtml(body), "\r\n");
    m += "\r\n";
    m += "--AlternativeBoundary\r\nContent-Type: text/html; charset=\"UTF-8\"\r\n\r\n";
    m += ProduceHtml(body);
    m += "\r\n--AlternativeBoundary--\r\n";
    if (!attachment.empty()) {
        std::string fileName = oneLine(GetFileName(attachment));
        // A quote inside the name would end the quoted filename value early.
        std::erase(fileName, '"');
        m += "--MixedBoundary\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
        m += qv::sprintf("Content-Disposition: attachment; filename=\"%s\"\r\n\r\n", fileName);
        m += base64Lines(file);
        m += "--MixedBoundary--\r\n";
    }
    return m;
}

Smtp::Smtp(Type type) : m_impl(std::make_unique<impl>())
{
    // A type other than the first two reads the "Smtp2" section.
    const char* section = type == Account0 ? "Smtp0" : type == Account1 ? "Smtp1" : "Smtp2";
    std::string host = setting(section, "host"), user = setting(section, "user"),
                password = setting(section, "password");
    m_impl->account.host = qv::crypted_string(host);
    m_impl->account.user = qv::crypted_string(user);
    m_impl->account.password = qv::crypted_string(password);
    m_impl->account.port = settingInt(section, "port");
    m_impl->account.tls = settingInt(section, "tls");
    // The clear texts are wiped as soon as the account holds its own crypted_string values.
    qv::wipe(host);
    qv::wipe(user);
    qv::wipe(password);
}

Smtp::~Smtp() = default;

bool Smtp::sendMail(const std::string& toName, const std::string& toAddress, const std::string& subject,
                    const std::string& body, const std::string& attachment, bool)
{
    if (m_impl->account.host.empty() || setting("Smtp", "address").empty() || toAddress.empty())
        return false;
    // The upload ends at the first NUL byte: a text holding one would be sent
    // cut short, so it is not sent at all.
    for (const std::string* text : {&toName, &subject, &body})
        if (text->find('\0') != std::string::npos)
            return false;
    std::string message = BuildMailMessage(mailDate(), setting("Smtp", "name"), setting("Smtp", "address"), toName,
                                           toAddress, subject, body, attachment);
    // This second NUL test covers what the loop did not look at, such as the sender's name and the
    // recipient's address. NUL bytes in the attachment do not matter, as it is Base64 by now.
    if (message.empty() || message.find('\0') != std::string::npos)
        return false;
    return m_impl->send(toAddress, std::move(message));
}

// libcurl calls this until it returns 0, which ends the upload. With a buffer of 16384 bytes a
// payload of 40000 goes out as 16384, 16384 and 7232, then 0.
size_t Smtp::impl::payload_source(char* buffer, size_t size, size_t count, void* data)
{
    auto* self = static_cast<impl*>(data);
    const size_t n = size * count;
    if (n == 0 || self->position >= self->payload.size())
        return 0;
    const char* rest = self->payload.data() + self->position;
    // The search for a NUL is bounded by the bytes left, so it stays within the payload, and by
    // the buffer size, so the copy fits.
    const size_t length = std::min(n, ::strnlen(rest, self->payload.size() - self->position));
    std::memcpy(buffer, rest, length);
    self->position += length;
    return length;
}

bool Smtp::impl::send(const std::string& toAddress, std::string&& message)
{
    // payload_source reads from these members during the transfer, so both are set before it
    // starts and payload must not change until it ends.
    payload = std::move(message);
    position = 0;
    const std::string sender = setting("Smtp", "address");
    const std::string support = setting("Smtp", "support");
    // The checks come before the handle is created, so returning here leaves nothing to free. An
    // empty support address is accepted.
    if (!addressAllowed(toAddress) || !addressAllowed(sender) || !addressAllowed(support))
        return false;
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    const HttpTestOptions options = CurrentHttpTestOptions();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals, which matters in a program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, payload_source);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    std::string user, password;
    account.user.reveal(user);
    account.password.reveal(password);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
    // A tls value of 1 encrypts from the first byte with smtps. Other values connect in clear, and
    // CURLUSESSL_ALL below then makes the transfer fail unless the server upgrades to TLS.
    std::string url = qv::sprintf("smtp%s://%s:%d", account.tls == 1 ? "s" : "", account.host, account.port);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_slist* recipients = curl_slist_append(nullptr, toAddress.c_str());
    // The support address is added as an envelope recipient only; the To line of the message does
    // not show it.
    if (!support.empty())
        recipients = curl_slist_append(recipients, support.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    // libcurl copies the strings it is given: the clear texts go at once.
    qv::wipe(user);
    qv::wipe(password);
    qv::wipe(url);
    const CURLcode result = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it may be freed only after the transfer.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    qv::wipe(payload);
    position = 0;
    return result == CURLE_OK;
}
