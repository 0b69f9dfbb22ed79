#pragma once
// Downloads a file by URL into the "download" folder of the application's
// temporary folder, reporting progress, and takes over the file name the
// server suggests when it is a plain file name. Transfers verify the server's
// certificate, follow at most five redirects and those only to https, and end
// when less than one byte a second arrives for 30 seconds.
#include "core/Signal.h"

#include <optional>
#include <string>

class FileDownloader
{
public:
    // The fraction done, 0 to 1: only for "application/..." content of a
    // known length. Emitted on the downloading thread (posted on to the GUI
    // thread, as every signal).
    qv::signal<float> progress;
    // The plain file name of the response's "Content-Disposition" header.
    std::optional<std::string> suggestedName;
    // Whether the response's "Content-Type" begins with "application/".
    bool application = false;

    // Blocks until the transfer ends: the path of the downloaded file, or ""
    // on failure (an HTTP error status included; no file is left then).
    std::string downloadFile(const std::string& url);
};

// The transfer's callbacks.
struct FileDownload_Private
{
    // One header line ending in CR LF; returns size * count.
    static size_t read_header(void* line, size_t size, size_t count, void* downloader);
    // Writes a block of the body to the open file.
    static size_t write_data(void* data, size_t size, size_t count, void* file);
    // Emits progress; always 0 (the transfer goes on).
    static int report_progress(void* downloader, long downloadTotal, long downloadNow, long uploadTotal,
                               long uploadNow);
};

// `name` as a plain file name for the download folder: its last path
// component, refused ("") when empty, "." or "..", starting with a dot, holding
// a control character or longer than 255 bytes.
std::string PlainDownloadName(const std::string& name);

// The folder downloads go to (created, owner-only, on first use).
std::string DownloadFolder();
