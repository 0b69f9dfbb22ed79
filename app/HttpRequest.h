#pragma once
// Small HTTPS requests to the product's web server, and the update check
// built on them. Transfers verify the server's certificate and host name,
// speak https only, are cut after 20 s or 64 KiB, and end early when the
// channel that started them is destroyed.
#include "core/Signal.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class HttpRequest
{
public:
    HttpRequest();
    // Cancels the transfers still running for this channel: they end at
    // their next progress report and their replies are dropped.
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Blocking GET of "https://" + host + path on the calling thread; the
    // body whatever the HTTP status, or nothing when the transfer failed.
    // An empty host connects nowhere.
    static std::optional<std::string> syncRequest(const std::string& host, const std::string& path);

    // Runs syncRequest on the worker pool (a thread of its own without an
    // application core) and emits `reply` with the body on the GUI thread
    // while this channel still exists. A failed transfer emits nothing.
    void asyncRequest(const std::string& host, const std::string& path);

    qv::signal<std::string> reply;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The transfer's body callback: appends size * count bytes to the string
// `reply` points to; refuses (returns 0) a body beyond the reply limit.
size_t write_data(char* data, size_t size, size_t count, void* reply);

// The attribute of the root element of the XML text; "" and 0 when the text
// has no root element or the root no such attribute.
std::string XmlReadString(const std::string& xml, const std::string& name);
int XmlReadInt(const std::string& xml, const std::string& name);

// Whether `newest` names a later version than `current`: dot-separated parts
// compared as numbers (their leading digits; a missing part is 0). A text
// that does not start with a digit is never newer.
bool IsNewerVersion(const std::string& newest, const std::string& current);

// The update check: asks the host of the setting ("Update", "host") for
// "/util/version.php?app=<product code>" and announces a newer version in
// an information box. Nothing without a host. Installed as the
// application's version request at start-up.
void RequestVersion();
// Ends the update checks in flight (the application's quit).
void CancelVersionRequests();

// Test hook: a CA bundle in place of the system's, shorter time limits.
struct HttpTestOptions
{
    std::string caFile;
    std::chrono::milliseconds timeout{0};        // 0: 20 s
    std::chrono::milliseconds connectTimeout{0}; // 0: 6 s
};
HttpTestOptions SetHttpTestOptions(HttpTestOptions options);
// The options in force (the other transfers of the network unit use them too).
HttpTestOptions CurrentHttpTestOptions();
