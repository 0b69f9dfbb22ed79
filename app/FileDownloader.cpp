/*
 * Fetches one URL with libcurl into a file and settles the file's final name once the transfer has
 * ended. downloadFile opens a file named after the URL, then curl_easy_perform runs the callbacks
 * on the same thread: the header callback fills the downloader's fields, the body callback writes
 * to the file, and the progress callback reads what the headers left. Only after a complete
 * transfer and a successful close does the file move to the name the server suggested. Names from
 * the URL and from the server pass through the same filter.
 */
#include "app/FileDownloader.h"

#include "app/HttpRequest.h"
#include "core/CoreApp.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/Paths.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace {

// The header's value from the first ": " to the line's end, or false when the
// line has no such separator or an empty name or value.
bool splitHeader(std::string_view line, std::string_view& name, std::string_view& value)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // "Content-Type: application/pdf" splits at index 12, so the value starts at 14. A status line
    // such as "HTTP/1.1 200 OK" has no ": " and is skipped.
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    name = line.substr(0, colon);
    value = line.substr(colon + 2);
    return !value.empty();
}

} // namespace

std::string PlainDownloadName(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    std::string plain = slash == std::string::npos ? name : name.substr(slash + 1);
    if (plain.empty() || plain.front() == '.' || plain.size() > 255)
        return {};
    // Unsigned, because the bytes of a UTF-8 name from 0x80 up would be negative in a signed char
    // and be refused as control characters.
    for (unsigned char c : plain)
        if (c < 0x20 || c == 0x7F)
            return {};
    return plain;
}

std::string DownloadFolder()
{
    // mkdir fails harmlessly when the folder exists; the chmod then still brings an existing
    // folder back to owner-only.
    const std::string folder = AppTempFolder() + "/download";
    ::mkdir(folder.c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

size_t FileDownload_Private::read_header(void* line, size_t size, size_t count, void* downloader)
{
    const size_t n = size * count;
    auto* self = static_cast<FileDownloader*>(downloader);
    std::string_view name, value;
    // libcurl ends the transfer when fewer bytes than it passed are reported, so a line of no
    // interest also returns n.
    if (!splitHeader(std::string_view(static_cast<const char*>(line), n), name, value))
        return n;
    if (name == "Content-Type") {
        self->application = value.size() >= 12 && value.substr(0, 12) == "application/";
    } else if (name == "Content-Disposition") {
        static const std::regex pattern("filename=\"(.*)\"");
        std::match_results<std::string_view::const_iterator> match;
        if (std::regex_search(value.begin(), value.end(), match, pattern)) {
            const std::string plain = PlainDownloadName(match[1].str());
            if (!plain.empty())
                self->suggestedName = plain;
        }
    }
    return n;
}

size_t FileDownload_Private::write_data(void* data, size_t size, size_t count, void* file)
{
    // fwrite counts whole items, hence the factor: a full disk gives a smaller byte count, and
    // libcurl then fails the transfer.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

int FileDownload_Private::report_progress(void* downloader, long downloadTotal, long downloadNow, long, long)
{
    auto* self = static_cast<FileDownloader*>(downloader);
    // The total is 0 while the length is unknown, so this also guards the division; 25 of 100
    // bytes emits 0.25.
    if (downloadTotal > 0 && self->application)
        self->progress(float(double(downloadNow) / double(downloadTotal)));
    return 0;
}

namespace {
int onTransferInfo(void* downloader, curl_off_t total, curl_off_t now, curl_off_t upTotal, curl_off_t upNow)
{
    return FileDownload_Private::report_progress(downloader, long(total), long(now), long(upTotal), long(upNow));
}
} // namespace

std::string FileDownloader::downloadFile(const std::string& url)
{
    // A downloader can be used again, so nothing of an earlier response may remain.
    suggestedName.reset();
    application = false;
    CURL* curl = curl_easy_init();
    if (!curl)
        return {};
    // Query and fragment are cut first, as they may hold slashes: "files/tune.zip?from=a/b" gives
    // "tune.zip", not "b".
    std::string name = PlainDownloadName(GetFileName(url.substr(0, url.find_first_of("?#"))));
    if (name.empty())
        name = "download";
    const std::string folder = DownloadFolder();
    const std::string path = qv::sprintf("%s/%s", folder, name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        curl_easy_cleanup(curl);
        return {};
    }
    const HttpTestOptions options = CurrentHttpTestOptions();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // https only, the first address as much as every redirect: no local
    // files, no other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "curl/8.17.0-DEV");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, FileDownload_Private::read_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, FileDownload_Private::write_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Closing flushes the last buffered bytes, so a failure here means an incomplete file even
    // when libcurl reported success.
    const bool closed = std::fclose(file) == 0;
    if (result != CURLE_OK || !closed) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return {};
    }
    if (!suggestedName)
        return path;
    const std::string target = qv::sprintf("%s/%s", folder, *suggestedName);
    // Without this check the removal below would delete the file just downloaded.
    if (target == path)
        return path;
    std::error_code ec;
    std::filesystem::remove(target, ec);
    try {
        const std::string moved = MoveFile(path, target);
        return moved.empty() ? path : moved;
    } catch (...) {
        // The transfer itself succeeded, so a failed move only costs the suggested name.
        return path;
    }
}
