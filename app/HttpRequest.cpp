/*
 * Fetches short replies over HTTPS with libcurl, either blocking or in the background, and uses
 * the background way to look for a newer program version. Both ways go through perform, which
 * returns the body or nothing. A background task holds the channel's shared State rather than the
 * channel, so it can outlive it; the reply is posted to the GUI thread and emitted there if the
 * channel still exists. The version check keeps one channel of its own, reads the reply as XML and
 * compares version numbers. The test options are shared between threads and guarded by a mutex.
 */
#include "app/HttpRequest.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/XmlElement.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

// Shared by the channel and its tasks, and freed with the last of them. The flag is atomic because
// the worker polls it during a transfer while the destructor sets it.
struct HttpRequest::State
{
    std::atomic<bool> cancelled{false};
    HttpRequest* channel = nullptr; // read on the GUI thread only
};

namespace {

constexpr size_t kMaxReply = 64 * 1024;

std::mutex& optionsMutex()
{
    static std::mutex m;
    return m;
}
HttpTestOptions& testOptions()
{
    static HttpTestOptions options;
    return options;
}

struct Transfer
{
    std::string body;
    const std::atomic<bool>* cancelled = nullptr;
};

int onProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<const Transfer*>(p);
    // Any value but 0 makes libcurl abort the transfer. A blocking request passes no flag and so
    // cannot be cancelled.
    return t->cancelled && t->cancelled->load() ? 1 : 0;
}

std::optional<std::string> perform(const std::string& host, const std::string& path,
                                   const std::atomic<bool>* cancelled)
{
    if (host.empty())
        return std::nullopt;
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    HttpTestOptions options;
    {
        // Copied under the lock, so that the mutex is not held for the length of the transfer.
        std::lock_guard<std::mutex> lock(optionsMutex());
        options = testOptions();
    }
    const std::string url = qv::sprintf("https://%s%s", host, path);
    Transfer transfer;
    transfer.cancelled = cancelled;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     long(options.connectTimeout.count() > 0 ? options.connectTimeout.count() : 6000));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(options.timeout.count() > 0 ? options.timeout.count() : 20000));
    // This refuses a reply whose announced length is too large; write_data catches one that only
    // turns out too long as it arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, long(kMaxReply));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer.body);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        return std::nullopt;
    return std::move(transfer.body);
}

} // namespace

size_t write_data(char* data, size_t size, size_t count, void* reply)
{
    auto* text = static_cast<std::string*>(reply);
    const size_t n = size * count;
    // A body of exactly 65536 bytes passes. One byte more returns 0, which libcurl takes as a
    // write error, and perform then drops the whole reply.
    if (text->size() + n > kMaxReply)
        return 0;
    text->append(data, n);
    return n;
}

HttpRequest::HttpRequest() : m_state(std::make_shared<State>()) { m_state->channel = this; }

HttpRequest::~HttpRequest()
{
    // Tasks in flight keep the State alive, so they can still read the flag after the channel is
    // gone.
    m_state->cancelled = true;
    m_state->channel = nullptr;
}

std::optional<std::string> HttpRequest::syncRequest(const std::string& host, const std::string& path)
{
    return perform(host, path, nullptr);
}

void HttpRequest::asyncRequest(const std::string& host, const std::string& path)
{
    // The task captures the State and copies of the strings, not `this`, which may be destroyed
    // before it runs.
    std::shared_ptr<State> state = m_state;
    auto task = [state, host, path] {
        std::optional<std::string> body = perform(host, path, &state->cancelled);
        if (!body || state->cancelled)
            return;
        CoreApp::post([state, text = std::move(*body)] {
            // Tested again, because the channel can be destroyed between the post and this call on
            // the GUI thread.
            if (!state->cancelled && state->channel)
                state->channel->reply(text);
        });
    };
    CoreApp::runInBackground(std::move(task));
}

std::string XmlReadString(const std::string& xml, const std::string& name)
{
    XmlDocument doc;
    doc.addString(xml);
    return doc.root ? doc.root->attribute(name) : std::string();
}

int XmlReadInt(const std::string& xml, const std::string& name)
{
    XmlDocument doc;
    doc.addString(xml);
    return doc.root ? doc.root->intAttribute(name) : 0;
}

namespace {
// The number of the part's leading digits (capped), or -1 when it has none.
long long leadingNumber(const std::string& part)
{
    long long v = 0;
    size_t i = 0;
    // The cap keeps a long run of digits from overflowing: v * 10 stays near 10^10 at most.
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (part[i] - '0'), 1000000000LL);
    return i == 0 ? 0 : v;
}

// "1.4b.2" gives {1, 4, 2}. The result has at least one part, even for an empty text.
std::vector<long long> versionParts(const std::string& text)
{
    std::vector<long long> parts;
    size_t from = 0;
    for (;;) {
        const size_t dot = text.find('.', from);
        parts.push_back(leadingNumber(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from)));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    return parts;
}
} // namespace

bool IsNewerVersion(const std::string& newest, const std::string& current)
{
    if (newest.empty() || newest[0] < '0' || newest[0] > '9')
        return false;
    const std::vector<long long> a = versionParts(newest);
    const std::vector<long long> b = versionParts(current);
    // The first differing part decides: "1.10" is newer than "1.9" since 10 > 9, while "1.2" and
    // "1.2.0" are equal and give false.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const long long x = i < a.size() ? a[i] : 0;
        const long long y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

namespace {
// Members are destroyed in reverse order, so the connection is cut before the channel that owns
// the signal goes.
struct VersionCheck
{
    HttpRequest channel;
    qv::scoped_connection connection;
};
std::unique_ptr<VersionCheck>& versionCheck()
{
    static std::unique_ptr<VersionCheck> check;
    return check;
}

void onVersionReply(const std::string& reply)
{
    const std::string newest = XmlReadString(reply, "version");
    CoreApp* core = CoreApp::instance();
    // A reply without a root element yields an empty version, which is never newer, so a malformed
    // answer stays silent.
    if (!core || !IsNewerVersion(newest, core->version))
        return;
    info(qv::sprintf("New version %s is available!", newest), "", nullptr);
}
} // namespace

void RequestVersion()
{
    Application* app = Application::instance();
    if (!app)
        return;
    const std::string host = app->readProfileString("Update", "host", "");
    if (host.empty())
        return;
    auto& check = versionCheck();
    // The channel is made once and kept, so repeated checks do not connect the handler again and
    // announce a version twice.
    if (!check) {
        check = std::make_unique<VersionCheck>();
        check->connection = check->channel.reply.connect(onVersionReply);
    }
    const std::string code = app->productCode().empty() ? std::string("frw") : app->productCode();
    check->channel.asyncRequest(host, qv::sprintf("%s?app=%s", "/util/version.php", code));
}

// Destroying the channel cancels its transfers; a later RequestVersion builds a new one.
void CancelVersionRequests() { versionCheck().reset(); }

HttpTestOptions SetHttpTestOptions(HttpTestOptions options)
{
    std::lock_guard<std::mutex> lock(optionsMutex());
    // Returns the previous options, so that a test can put them back.
    return std::exchange(testOptions(), std::move(options));
}

HttpTestOptions CurrentHttpTestOptions()
{
    std::lock_guard<std::mutex> lock(optionsMutex());
    return testOptions();
}
