/*
 * Loads and saves a document through an Archive, leaving the content itself to virtual methods. A
 * save writes a new file beside the target and renames it over the target only once storing and
 * closing have succeeded, so an earlier failure leaves the old file in place. Failures here put
 * their reason in status, which showDocError turns into a message. prepareToFile must run before
 * writeFile, since it resets status and does the validation and preparation.
 */
#include "core/Document.h"

#include "core/Archive.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/OSServices.h"
#include "core/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void errorToStderr(std::string_view message, std::string_view title)
{
    // The lengths are passed because a string_view need not end in a NUL.
    std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(message.size()), message.data());
}

uint64_t freeSpaceOfVolume(const std::string& path)
{
    return GetFreeDiskSpace(path);
}

// Margin added to the estimated size before it is compared with the free space.
constexpr uint64_t kSpareBytes = 1048576;

std::string folderOf(const std::string& path)
{
    // A bare file name has no parent; "." lets it be opened as a folder all the same.
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The permission bits a newly created file would get: 0666 less the umask,
// read without changing it.
mode_t newFileMode()
{
    // Used when the status file can't be read or has no Umask line. 022 gives new files mode 0644.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned int m;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = mode_t(m);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// Puts a rename in the folder on disk; a failure is ignored, as the file is already in place by
// then.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::atomic<unsigned int> saveCounter{0};

// Creates a new file beside the target for the save; returns its path, or ""
// when the folder takes no new file.
std::string openSaveFile(Archive& archive, const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string name = std::filesystem::path(target).filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The file must be in the target's folder, because rename can't cross file systems.
        // Process id and counter keep concurrent saves apart: "x.doc" may become
        // ".x.doc.1234-0.part".
        const std::string candidate = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                                      std::to_string(saveCounter.fetch_add(1)) + ".part";
        if (archive.openNewFileWrite(candidate))
            return candidate;
        // Another name helps only if this one is taken. The test relies on errno as the failed
        // open left it.
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Removes the file being written unless the save completes.
class PartialFile
{
public:
    explicit PartialFile(std::string path) : m_path(std::move(path)) {}
    ~PartialFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

} // namespace

// Both pointers may be null: then no message is shown, or the free space is not checked.
Document::ErrorBoxFunction Document::errorBox = &errorToStderr;
Document::FreeSpaceFunction Document::freeSpace = &freeSpaceOfVolume;

Document::~Document() = default;

void Document::newDocument(int) {}
void Document::validateDocument() {}
void Document::validateFile() {}
void Document::checkFileInvariants() {}
std::string Document::whyNotWrittenOverItsFile() const { return {}; }
std::string Document::whatANewFileLeavesOut() const { return {}; }
void Document::documentSaved() {}
Document::SnapshotState::~SnapshotState() = default;
std::unique_ptr<Document::SnapshotState> Document::snapshotState() const { return nullptr; }
void Document::snapshotReloaded(const SnapshotState*) {}
bool Document::documentSavedDropsItems() const { return false; }
// With an estimate of 0, a save asks only for the spare bytes to be free.
uint64_t Document::estimatedSize() { return 0; }
void Document::prepareStore() {}
// By default nothing is prepared and the document is stored directly.
bool Document::storePrepared(Archive& archive) { return storeDocument(archive); }

bool Document::fromFile(const std::string& path)
{
    loading = true;
    status.clear();
    aborted = false;
    // The old contents go before the file is opened, so even a failed open doesn't bring them
    // back.
    clearDocument();

    Archive archive;
    if (!archive.openFileRead(path)) {
        status = archive.openError();
        return false;
    }
    try {
        if (loadDocument(archive))
            return true;
    } catch (const std::bad_alloc&) {
        // Only running out of memory is handled here; other exceptions pass to the caller, with
        // the document not cleared again.
        archive.close();
        clearDocument();
        status = "Out of memory";
        return false;
    }
    // No status is set here, so a reason left by loadDocument can reach the user.
    archive.close();
    clearDocument();
    return false;
}

bool Document::toFile(const std::string& path)
{
    prepareToFile();
    return writeFile(path);
}

void Document::prepareToFile()
{
    loading = false;
    status.clear();
    aborted = false;
    validateFile();
    prepareStore();
}

bool Document::writeFile(const std::string& path)
{
    // A symbolic link stays: its target receives the new contents.
    const std::string target = qv::link_target(path);

    // 0 means the free space is unknown, and the check is skipped.
    const uint64_t available = freeSpace ? freeSpace(target) : 0;
    if (available != 0) {
        const uint64_t estimate = estimatedSize();
        // The sum is capped at the largest value; wrapped round, a huge estimate would look small
        // and pass.
        const uint64_t needed = estimate > std::numeric_limits<uint64_t>::max() - kSpareBytes
                                    ? std::numeric_limits<uint64_t>::max()
                                    : estimate + kSpareBytes;
        if (available < needed) {
            status = "There is not enough available disk space";
            return false;
        }
    }

    Archive archive;
    const std::string partPath = openSaveFile(archive, target);
    if (partPath.empty()) {
        status = archive.openError();
        return false;
    }
    // From here on, each early return removes the unfinished file.
    PartialFile part(partPath);
    // The file is synced once complete: its pieces start for the disk as
    // they are written.
    archive.startWritebackEarly();

    const bool stored = storePrepared(archive);
    // The contents are synced before the rename, so that the target's name does not come to stand
    // for data not yet on disk.
    if (stored)
        archive.sync();
    archive.close();
    if (!stored) {
        // A reason already set while storing is kept in preference to the general write error.
        if (archive.failed() && status.empty())
            status = archive.writeError();
        return false;
    }
    // Tested after close, so that an error recorded by the sync or the close also stops the
    // rename.
    if (archive.failed()) {
        status = archive.writeError();
        return false;
    }

    // An existing target passes its permission bits on to the new file. They are set before the
    // rename, so the target doesn't appear with other ones.
    struct stat old{};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    ::chmod(partPath.c_str(), mode);

    if (std::rename(partPath.c_str(), target.c_str()) != 0) {
        status = qv::file_error_text(errno, true);
        return false;
    }
    // The temporary name is gone after the rename, so there is nothing left to remove.
    part.release();
    syncFolder(folderOf(target));

    checkFileInvariants();
    return true;
}

bool Document::fromBuffer(std::span<const unsigned char> bytes)
{
    // Unlike fromFile, this neither clears the document nor resets status, loading or aborted.
    if (bytes.empty())
        return false;
    Archive archive;
    archive.openBufferRead(bytes);
    return loadDocument(archive);
}

void Document::showDocError(const std::string& path)
{
    if (aborted)
        return;
    // Trims a copy, so status keeps its closing marks.
    std::string shortStatus = status;
    while (!shortStatus.empty() && (shortStatus.back() == '.' || shortStatus.back() == '!'))
        shortStatus.pop_back();
    std::string message = qv::sprintf("Error %s file\n\n%s", loading ? "loading" : "saving", GetFileName(path));
    if (!shortStatus.empty())
        message += qv::sprintf("\n\nStatus: %s", shortStatus);
    if (errorBox)
        errorBox(message, "Document Error");
}
