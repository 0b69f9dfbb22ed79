#include "core/Archive.h"

#include "core/CoreApp.h"
#include "core/FileOperations.h"
#include "core/HeapPolicy.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

Archive::Archive() = default;

Archive::~Archive()
{
    close();
    deleteTemp();
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

namespace {

// Files of at least kLazyRead bytes are read on demand, in granules of
// kGranule bytes; shorter ones whole when they are opened. A granule is a
// page: a few bytes read between two long buffers (a chunk's tag, a
// buffer's length) bring one page of the file into memory, not the start of
// the buffer beside them as well, which is read again into its own storage
// (in a 200 MB file of 200 buffers, larger granules faulted in over three
// thousand pages for nothing).
constexpr long long kLazyRead = 8ll << 20;
constexpr long long kGranule = 4ll << 10;

} // namespace

void Archive::close()
{
    if (readFd >= 0) {
        ::close(readFd);
        readFd = -1;
    }
    if (lazy) {
        ::munmap(lazy, lazyLength);
        lazy = nullptr;
        lazyLength = 0;
    }
    std::vector<unsigned char>().swap(lazyFilled);
    if (file) {
        flushPending();
        if (std::fclose(file) != 0)
            failWrite(errno);
        file = nullptr;
    }
    fileName.clear();
    fileBytes.reset();
    fileBytesLength = 0;
    readSpan = {};
    writeBuffer.clear();
    pieces.clear();
    pieces.shrink_to_fit();
    pending.clear();
    pending.shrink_to_fit();
    pendingStart = 0;
    writebackEarly = false;
    mode = Closed;
    position = 0;
}

void Archive::openBufferRead(std::span<const unsigned char> bytes)
{
    close();
    writeFailed = false;
    writeErrno = 0;
    readSpan = bytes;
    mode = BufferRead;
}

void Archive::openBufferWrite()
{
    close();
    writeFailed = false;
    writeErrno = 0;
    mode = BufferWrite;
}

bool Archive::openFileRead(const std::string& path)
{
    close();
    writeFailed = false;
    writeErrno = 0;
    readCut = false;
    // Only regular files, checked on the descriptor the bytes are read
    // through: a pipe or device put in the file's place must not block. The
    // bytes are read rather than mapped, so a file cut short by another
    // process while it is open cannot fault a reader.
    // An empty file opens nothing, as before.
    openFailure.clear();
    long long size = 0;
    const int fd = qv::open_regular_file(path, size);
    if (fd < 0) {
        openFailure = qv::file_error_text(errno, false);
        return false;
    }
    if (size >= kLazyRead) {
        // Address space for the whole file; its pages take memory only
        // where a read fills them.
        void* at = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at != MAP_FAILED) {
            lazy = static_cast<unsigned char*>(at);
            lazyLength = static_cast<size_t>(size);
            try {
                lazyFilled.assign(static_cast<size_t>((size + kGranule - 1) / kGranule), 0);
            } catch (const std::bad_alloc&) {
                ::close(fd);
                close();
                openFailure = "Out of memory";
                return false;
            }
            readFd = fd;
            readSpan = {lazy, lazyLength};
            fileName = path;
            mode = FileRead;
            return true;
        }
    }
    bool ok = size > 0;
    if (!ok)
        openFailure = "The file is empty";
    try {
        if (ok) {
            // Not cleared first: the read fills every byte the span shows.
            fileBytes.reset(new unsigned char[static_cast<size_t>(size)]);
            qv::map_pages_for_write(fileBytes.get(), static_cast<size_t>(size));
            const long long got = qv::pread_fully(fd, fileBytes.get(), static_cast<size_t>(size), 0);
            ok = got > 0;
            if (ok)
                fileBytesLength = static_cast<size_t>(got);
            else
                openFailure = got < 0 ? qv::file_error_text(errno, false) : "The file is empty";
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        openFailure = "Out of memory";
    }
    ::close(fd);
    if (!ok) {
        fileBytes.reset();
        return false;
    }
    readSpan = {fileBytes.get(), fileBytesLength};
    fileName = path;
    mode = FileRead;
    return true;
}

void Archive::readFileAt(long long at, unsigned char* to, size_t n) const
{
    const long long got = qv::pread_fully(readFd, to, n, at);
    const size_t have = got < 0 ? 0 : static_cast<size_t>(got);
    if (have < n) {
        std::memset(to + have, 0, n - have);
        readCut = true;
    }
}

void Archive::ensureRead(long long at, long long n)
{
    if (n <= 0)
        return;
    const size_t last = static_cast<size_t>((at + n - 1) / kGranule);
    for (size_t g = static_cast<size_t>(at / kGranule); g <= last; ++g) {
        if (lazyFilled[g])
            continue;
        size_t end = g + 1;
        while (end <= last && !lazyFilled[end])
            ++end;
        const long long from = static_cast<long long>(g) * kGranule;
        const long long to = std::min(static_cast<long long>(end) * kGranule, static_cast<long long>(lazyLength));
        readFileAt(from, lazy + from, static_cast<size_t>(to - from));
        std::fill(lazyFilled.begin() + static_cast<long>(g), lazyFilled.begin() + static_cast<long>(end), 1);
        g = end - 1;
    }
}

void Archive::copyOut(long long at, unsigned char* to, size_t n) const
{
    const long long stop = at + static_cast<long long>(n);
    for (long long p = at; p < stop;) {
        size_t g = static_cast<size_t>(p / kGranule);
        const bool filled = lazyFilled[g] != 0;
        while (g + 1 < lazyFilled.size() && static_cast<long long>(g + 1) * kGranule < stop &&
               (lazyFilled[g + 1] != 0) == filled)
            ++g;
        const long long end = std::min(static_cast<long long>(g + 1) * kGranule, stop);
        const size_t k = static_cast<size_t>(end - p);
        if (filled)
            std::memcpy(to + (p - at), lazy + p, k);
        else
            readFileAt(p, to + (p - at), k);
        p = end;
    }
}

bool Archive::openFileWrite(const std::string& path)
{
    close();
    writeFailed = false;
    writeErrno = 0;
    openFailure.clear();
    FILE* f = std::fopen(path.c_str(), "wbe");
    if (!f) {
        openFailure = qv::file_error_text(errno, true);
        return false;
    }
    file = f;
    fileName = path;
    mode = FileWrite;
    return true;
}

bool Archive::openNewFileWrite(const std::string& path)
{
    close();
    writeFailed = false;
    writeErrno = 0;
    openFailure.clear();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        openFailure = qv::file_error_text(errno, true);
        return false;
    }
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = saved;
        openFailure = qv::file_error_text(saved, true);
        return false;
    }
    file = f;
    fileName = path;
    mode = FileWrite;
    return true;
}

std::string Archive::openTempFileWrite(std::string_view prefix)
{
    deleteTemp();
    close();
    std::string pattern(prefix);
    pattern += "_@.tmp";
    // A name already taken (a leftover, or a file planted by someone else)
    // is never opened: the next number is tried instead.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string path;
        try {
            path = GetTempFilePath(pattern);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            break; // no temporary folder
        }
        if (openNewFileWrite(path)) {
            tempName = path;
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    tempName.clear();
    return {};
}

bool Archive::openTempFileRead()
{
    if (tempName.empty()) {
        close();
        return false;
    }
    return openFileRead(tempName);
}

void Archive::deleteTemp()
{
    if (tempName.empty())
        return;
    close();
    try {
        DeleteFile(tempName);
    } catch (const std::filesystem::filesystem_error&) {
        ::unlink(tempName.c_str());
    }
    tempName.clear();
}

bool Archive::sync()
{
    if (mode == FileWrite && file) {
        flushPending();
        if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
            failWrite(errno);
    }
    return !writeFailed;
}

void Archive::failWrite(int error)
{
    if (!writeFailed)
        writeErrno = error;
    writeFailed = true;
}

std::string Archive::writeError() const
{
    if (!writeFailed)
        return {};
    return qv::file_error_text(writeErrno != 0 ? writeErrno : EIO, true);
}

std::string Archive::filename() const
{
    if (mode == FileWrite) return fileName;
    if (mode == FileRead) return fileName;
    return {};
}

void Archive::toBuffer(Buffer& out) const
{
    if (readFd >= 0) {
        out.resize(lazyLength);
        copyOut(0, out.data(), lazyLength);
    } else if (mode == BufferRead || mode == FileRead)
        out.assign(readSpan.begin(), readSpan.end());
    else if (mode == BufferWrite)
        out.assign(writeBuffer.begin(), writeBuffer.end());
}

// ---------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------

const unsigned char* Archive::readBase() const
{
    if (mode == BufferRead || mode == FileRead) return readSpan.data();
    if (mode == BufferWrite) return writeBuffer.data();
    return nullptr;
}

long long Archive::readLength() const
{
    if (mode == BufferRead || mode == FileRead) return static_cast<long long>(readSpan.size());
    if (mode == BufferWrite) return static_cast<long long>(writeBuffer.size());
    return 0;
}

long long Archive::size() const
{
    return readLength();
}

long long Archive::pos() const
{
    if (mode == Closed) return 0;
    return position;
}

void Archive::seek(long long p)
{
    if (p < 0) p = 0;
    switch (mode) {
    case BufferRead:
    case BufferWrite:
    case FileRead:
        position = p;
        break;
    case FileWrite:
        if (!file)
            failWrite(EIO);
        position = p;
        break;
    default:
        break;
    }
}

const unsigned char* Archive::take(long long n, long long& count)
{
    count = 0;
    const unsigned char* base = readBase();
    if (!base)
        return nullptr;
    const long long length = readLength();
    const long long p = position;
    if (p > length || n == 0 || n < -1)
        return nullptr;
    const long long rest = length - p;
    count = (n == -1 || n > rest) ? rest : n;
    if (readFd >= 0)
        ensureRead(p, count);
    position = p + count;
    return base + p;
}

void Archive::put(const unsigned char* bytes, size_t k, bool byReference)
{
    if (mode == BufferWrite) {
        if (k == 0)
            return;
        const long long p = position;
        if (p > std::numeric_limits<long long>::max() - static_cast<long long>(k))
            throw std::bad_alloc();
        const long long end = p + static_cast<long long>(k);
        if (end > static_cast<long long>(writeBuffer.size())) {
            // The bytes may come from this very buffer (a view handed out
            // earlier); growing could move them, so copy them first.
            const unsigned char* begin = writeBuffer.data();
            if (begin && bytes >= begin && bytes < begin + writeBuffer.size()) {
                std::vector<unsigned char> copy(bytes, bytes + k);
                writeBuffer.resize(end, 0);
                std::memcpy(writeBuffer.data() + p, copy.data(), k);
                position = end;
                return;
            }
            writeBuffer.resize(end, 0);
        }
        std::memmove(writeBuffer.data() + p, bytes, k);
        position = end;
    } else if (mode == FileWrite) {
        if (k == 0)
            return;
        if (!file) {
            failWrite(EIO);
            return;
        }
        putToFile(bytes, k, byReference);
    }
}

namespace {

// Pending bytes are written out once they reach this much; payloads of at
// least kDirectWrite bytes are not copied into them but written out at once
// with them.
constexpr size_t kPendingLimit = size_t(4) << 20;
constexpr size_t kDirectWrite = size_t(256) << 10;

} // namespace

bool Archive::writeAt(long long at, const unsigned char* bytes, size_t k)
{
    const int fd = ::fileno(file);
    while (k > 0) {
        const ssize_t n = ::pwrite(fd, bytes, k, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failWrite(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        k -= size_t(n);
        at += n;
    }
    return true;
}

long long Archive::pendingLength() const
{
    return pieces.empty() ? 0 : static_cast<long long>(pieces.back().at + pieces.back().length);
}

void Archive::appendCopied(const unsigned char* bytes, size_t k)
{
    if (!pieces.empty() && !pieces.back().referenced) {
        pieces.back().length += k;
    } else {
        PendingPiece piece;
        piece.at = static_cast<size_t>(pendingLength());
        piece.length = k;
        piece.copied = pending.size();
        pieces.push_back(piece);
    }
    pending.insert(pending.end(), bytes, bytes + k);
}

namespace {

// Pending bytes leave through this block of each writing thread, made once and
// kept: the kernel copies into the page cache from memory it has read
// before. On this kind of machine the kernel's first access to a page of the
// process costs far more than the copy (21 MB sent straight from buffers
// the program had just filled took ten times as long as through a block
// used before), and a document's audio has mostly just been made or read.
// Buffers in large blocks are the exception: their huge pages the kernel
// reaches at once, and sending them from where they lie saves the copy (a
// 200 MB save on a busy machine took 200 to 270 ms so, 260 to 780 ms
// through the block).
constexpr size_t kStage = size_t(1) << 20;

// Null when the block cannot be had (the pieces are then written from where
// they are).
unsigned char* writeStage()
{
    thread_local std::unique_ptr<unsigned char[]> stage;
    if (!stage)
        stage.reset(new (std::nothrow) unsigned char[kStage]);
    return stage.get();
}

} // namespace

void Archive::flushPending()
{
    if (pieces.empty())
        return;
    const long long length = pendingLength();
    unsigned char* stage = writeStage();
    size_t staged = 0;
    long long at = pendingStart;
    bool written = true;
    for (size_t i = 0; i < pieces.size() && written; ++i) {
        const PendingPiece& piece = pieces[i];
        const unsigned char* from = piece.referenced ? piece.referenced : pending.data() + piece.copied;
        if (!stage || piece.largeBlock) {
            if (staged > 0) {
                written = writeAt(at, stage, staged);
                at += static_cast<long long>(staged);
                staged = 0;
            }
            written = written && writeAt(at, from, piece.length);
            at += static_cast<long long>(piece.length);
            continue;
        }
        for (size_t left = piece.length; left > 0 && written;) {
            const size_t n = std::min(left, kStage - staged);
            std::memcpy(stage + staged, from, n);
            staged += n;
            from += n;
            left -= n;
            if (staged == kStage) {
                written = writeAt(at, stage, staged);
                at += static_cast<long long>(staged);
                staged = 0;
            }
        }
    }
    if (staged > 0 && written)
        written = writeAt(at, stage, staged);
    // The disk writes these while the store goes on, instead of all of the
    // file during the final sync (a 200 MB save: the sync's wait fell from
    // about 100 to 15 ms, the writes took about 20 ms longer). Not for a few
    // bytes written behind the pending ones (a chunk's size): their page is
    // written again soon.
    if (writebackEarly && written && length >= static_cast<long long>(kDirectWrite))
        ::sync_file_range(::fileno(file), static_cast<off_t>(pendingStart), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
    pendingStart += length;
    pieces.clear();
    pending.clear();
}

void Archive::putToFile(const unsigned char* bytes, size_t k, bool byReference)
{
    const long long p = position;
    if (p > std::numeric_limits<long long>::max() - static_cast<long long>(k)) {
        failWrite(EFBIG);
        return;
    }
    const long long end = p + static_cast<long long>(k);
    position = end;
    if (!pieces.empty()) {
        const long long pendingEnd = pendingStart + pendingLength();
        if (end <= pendingStart) {
            // Wholly before the pending bytes (a size field of a chunk
            // already written): in place.
            writeAt(p, bytes, k);
            return;
        }
        if (p < pendingStart || p > pendingEnd) {
            flushPending();
        } else if (p < pendingEnd) {
            // Over pending bytes (a chunk size patched after its contents):
            // into the copied bytes it covers. Bytes referred to are the
            // caller's and never written over: over those, everything
            // pending is written first and the new bytes in place.
            const size_t from = static_cast<size_t>(p - pendingStart);
            const size_t to = static_cast<size_t>(std::min(end, pendingEnd) - pendingStart);
            auto piece = std::upper_bound(pieces.begin(), pieces.end(), from,
                                          [](size_t at, const PendingPiece& x) { return at < x.at; }) - 1;
            bool overReference = false;
            for (auto q = piece; q != pieces.end() && q->at < to; ++q)
                overReference = overReference || q->referenced;
            if (overReference) {
                flushPending();
                writeAt(p, bytes, k);
                return;
            }
            for (size_t done = from; done < to; ++piece) {
                const size_t n = std::min(to, piece->at + piece->length) - done;
                std::memcpy(pending.data() + piece->copied + (done - piece->at), bytes + (done - from), n);
                done += n;
            }
            const size_t over = to - from;
            if (over < k)
                appendCopied(bytes + over, k - over);
            if (pendingLength() >= static_cast<long long>(kPendingLimit))
                flushPending();
            return;
        }
    }
    if (pieces.empty())
        pendingStart = p;
    const bool direct = k >= kDirectWrite;
    if (byReference || direct) {
        PendingPiece piece;
        piece.at = static_cast<size_t>(pendingLength());
        piece.length = k;
        piece.referenced = bytes;
        // A buffer this long lies in a large block (buffer_allocator).
        piece.largeBlock = byReference && k >= qv::kLargeBlock;
        pieces.push_back(piece);
    } else {
        appendCopied(bytes, k);
    }
    // A long payload not held by reference leaves at once, with the bytes
    // pending before it.
    if (direct && !byReference)
        flushPending();
    else if (pendingLength() >= static_cast<long long>(kPendingLimit))
        flushPending();
}

void Archive::putZeros(size_t k)
{
    static const unsigned char zeros[256] = {};
    while (k > 0) {
        const size_t chunk = std::min(k, sizeof zeros);
        put(zeros, chunk);
        k -= chunk;
    }
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

unsigned char Archive::readBYTE()
{
    long long count;
    const unsigned char* b = take(1, count);
    return count == 1 ? *b : 0;
}

void Archive::writeBYTE(unsigned char v)
{
    put(&v, 1);
}

unsigned int Archive::readValue_BE(int n)
{
    if (n <= 0) return 0;
    long long count;
    const unsigned char* b = take(n, count);
    unsigned int v = 0;
    for (long long i = 0; i < count; ++i)
        v = (v << 8) | b[i];
    return v;
}

unsigned int Archive::readValue_LE(int n)
{
    if (n <= 0) return 0;
    long long count;
    const unsigned char* b = take(n, count);
    unsigned int v = 0;
    for (long long i = 0; i < count && i < 4; ++i)
        v |= static_cast<unsigned int>(b[i]) << (8 * i);
    return v;
}

// Widths above 4 are not used by the formats; such a field gets the value
// zero-extended to its width.
static unsigned char byteOf(unsigned int v, long long shift)
{
    return shift < 32 ? static_cast<unsigned char>(v >> shift) : 0;
}

void Archive::writeValue_BE(unsigned int v, int n)
{
    if (n <= 0) return;
    if (n <= 4) {
        unsigned char bytes[4];
        for (int i = 0; i < n; ++i)
            bytes[i] = byteOf(v, 8LL * (n - 1 - i));
        put(bytes, size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        writeBYTE(byteOf(v, 8LL * (n - 1 - i)));
}

void Archive::writeValue_LE(unsigned int v, int n)
{
    if (n <= 0) return;
    if (n <= 4) {
        unsigned char bytes[4];
        for (int i = 0; i < n; ++i)
            bytes[i] = byteOf(v, 8LL * i);
        put(bytes, size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        writeBYTE(byteOf(v, 8LL * i));
}

int Archive::readVarLength()
{
    if (position >= readLength() || !readBase())
        return 0;
    unsigned int v = readBYTE();
    if (v < 0x80)
        return static_cast<int>(v);
    v &= 0x7F;
    // At most four bytes: the largest value is 0x0FFFFFFF.
    for (int taken = 1; taken < 4; ++taken) {
        if (position >= readLength())
            return static_cast<int>((v << 7) & 0x0FFFFFFF); // as if a zero byte followed
        const unsigned int c = readBYTE();
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80))
            break;
    }
    return static_cast<int>(v);
}

void Archive::writeVarLength(int value)
{
    unsigned int v = value < 0 ? 0u : static_cast<unsigned int>(value);
    if (v > 0x0FFFFFFF) v = 0x0FFFFFFF;
    unsigned char bytes[4];
    int n = 0;
    unsigned char groups[4];
    do {
        groups[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v != 0 && n < 4);
    for (int i = 0; i < n; ++i) {
        bytes[i] = groups[n - 1 - i];
        if (i != n - 1) bytes[i] |= 0x80;
    }
    put(bytes, size_t(n));
}

double Archive::readFloat80()
{
    long long count;
    const unsigned char* b = take(10, count);
    if (count < 10)
        return 0.0;
    const unsigned int field = (unsigned(b[0]) << 8) | b[1];
    const unsigned int e = field & 0x7FFF;
    const unsigned int hi = (unsigned(b[2]) << 24) | (unsigned(b[3]) << 16) | (unsigned(b[4]) << 8) | b[5];
    const unsigned int lo = (unsigned(b[6]) << 24) | (unsigned(b[7]) << 16) | (unsigned(b[8]) << 8) | b[9];
    double x;
    if (e == 0 && hi == 0 && lo == 0)
        x = 0.0;
    else if (e == 0x7FFF)
        x = std::numeric_limits<double>::infinity();
    else
        x = std::ldexp(double(hi), int(e) - 16383 - 31) + std::ldexp(double(lo), int(e) - 16383 - 63);
    return (field & 0x8000) ? -x : x;
}

void Archive::writeFloat80(double x)
{
    unsigned char bytes[10] = {};
    if (x != 0.0) {
        unsigned int sign = std::signbit(x) ? 0x8000 : 0;
        int k = 0;
        double f = std::frexp(std::fabs(x), &k);
        unsigned int field;
        unsigned int hi = 0, lo = 0;
        if (k > 16384 || !(f < 1.0)) {
            field = sign | 0x7FFF;
        } else {
            int exponent = k + 16382;
            if (exponent < 0) {
                f = std::ldexp(f, exponent);
                exponent = 0;
            }
            field = sign | unsigned(exponent);
            const double scaled = std::ldexp(f, 32);
            const double h = std::floor(scaled);
            hi = static_cast<unsigned int>(h);
            lo = static_cast<unsigned int>(std::floor(std::ldexp(scaled - h, 32)));
        }
        bytes[0] = static_cast<unsigned char>(field >> 8);
        bytes[1] = static_cast<unsigned char>(field);
        for (int i = 0; i < 4; ++i) {
            bytes[2 + i] = static_cast<unsigned char>(hi >> (24 - 8 * i));
            bytes[6 + i] = static_cast<unsigned char>(lo >> (24 - 8 * i));
        }
    }
    put(bytes, sizeof bytes);
}

// ---------------------------------------------------------------------------
// Bytes
// ---------------------------------------------------------------------------

std::span<const unsigned char> Archive::readData(long long n)
{
    long long count;
    const unsigned char* b = take(n, count);
    if (count <= 0)
        return {};
    return {b, size_t(count)};
}

void Archive::readAt(long long at, unsigned char* to, size_t n) const
{
    const long long length = readFd >= 0 ? static_cast<long long>(lazyLength) : readLength();
    size_t have = 0;
    if (at >= 0 && at < length)
        have = static_cast<size_t>(std::min<long long>(static_cast<long long>(n), length - at));
    if (have > 0) {
        if (readFd >= 0)
            copyOut(at, to, have);
        else
            std::memcpy(to, readBase() + at, have);
    }
    std::memset(to + have, 0, n - have);
}

void Archive::writeData(std::span<const unsigned char> bytes)
{
    put(bytes.data(), bytes.size());
}


void Archive::readBufferOf(Buffer& out, long long n)
{
    if (readFd < 0) {
        const auto bytes = readData(n);
        out.assign(bytes.begin(), bytes.end());
        return;
    }
    // Straight from the file into the buffer: the stream keeps no copy.
    const long long p = position;
    const long long length = static_cast<long long>(lazyLength);
    const long long count = p >= length || n <= 0 ? 0 : std::min(n, length - p);
    out.clear();
    if (count == 0)
        return;
    // Through a small block that stays in the cache, appended to the reserved
    // buffer: its fresh pages are written once instead of being cleared
    // before the read (the first touch of a page is what a long read costs).
    // Every byte appended comes from the file or, past a cut, is a zero.
    constexpr size_t kStage = 64u << 10;
    out.reserve(count);
    qv::map_pages_for_write(out.data(), static_cast<size_t>(count));
    const std::unique_ptr<unsigned char[]> stage(new unsigned char[kStage]);
    for (long long done = 0; done < count;) {
        const size_t k = static_cast<size_t>(std::min<long long>(static_cast<long long>(kStage), count - done));
        copyOut(p + done, stage.get(), k);
        out.insert(out.end(), stage.get(), stage.get() + k);
        done += static_cast<long long>(k);
    }
    position = p + count;
}

void Archive::readBuffer_BE(Buffer& out)
{
    const unsigned int n = readValue_BE(4);
    readBufferOf(out, static_cast<long long>(n));
}

void Archive::readBuffer_LE(Buffer& out)
{
    const unsigned int n = readValue_LE(4);
    readBufferOf(out, static_cast<long long>(n));
}

void Archive::writeBuffer_BE(const Buffer& b)
{
    writeValue_BE(static_cast<unsigned int>(b.size()), 4);
    put(b.data(), b.size());
}

void Archive::writeBufferByReference_BE(const Buffer& b)
{
    writeValue_BE(static_cast<unsigned int>(b.size()), 4);
    put(b.data(), b.size(), true);
}

void Archive::writeBuffer_LE(const Buffer& b)
{
    writeValue_LE(static_cast<unsigned int>(b.size()), 4);
    put(b.data(), b.size());
}

qv::strong_type<double, qv__strong_Currency> Archive::readCurrency()
{
    return qv::strong_type<double, qv__strong_Currency>(readValue_BE(4) / 100.0);
}

void Archive::writeCurrency(qv::strong_type<double, qv__strong_Currency> amount)
{
    const double hundredths = std::trunc(amount.get() * 100.0);
    // Out of range (or not a number): nothing meaningful fits; store 0.
    const long long v = std::isfinite(hundredths) && std::fabs(hundredths) < 9.0e18 ? static_cast<long long>(hundredths) : 0;
    writeValue_BE(static_cast<unsigned int>(static_cast<unsigned long long>(v)), 4);
}

Date Archive::readDate()
{
    Date d;
    d.day = static_cast<int>(readValue_BE(4));
    d.month = static_cast<int>(readValue_BE(4));
    d.year = static_cast<int>(readValue_BE(4));
    return d;
}

void Archive::writeDate(const Date& d)
{
    writeValue_BE(static_cast<unsigned int>(d.day), 4);
    writeValue_BE(static_cast<unsigned int>(d.month), 4);
    writeValue_BE(static_cast<unsigned int>(d.year), 4);
}

DateTime Archive::readDateTime()
{
    return qv::from_simple_string(read_cstring().c_str());
}

void Archive::writeDateTime(const DateTime& t)
{
    write_cstring(qv::to_simple_string(t));
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

std::string_view Archive::readText(int n)
{
    long long count;
    const unsigned char* b = take(n, count);
    if (count <= 0)
        return {};
    size_t len = 0;
    while (len < size_t(count) && b[len] != 0x00 && b[len] != 0xFF)
        ++len;
    return {reinterpret_cast<const char*>(b), len};
}

void Archive::writeText(std::string_view s, int n)
{
    if (n == -1) {
        put(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        return;
    }
    if (n <= 0)
        return;
    const size_t width = size_t(n);
    const size_t k = std::min(width, s.size());
    put(reinterpret_cast<const unsigned char*>(s.data()), k);
    putZeros(width - k);
}

std::string Archive::read_cstring()
{
    const unsigned char* base = readBase();
    const long long length = readLength();
    if (!base || position >= length)
        return {};
    const long long start = position;
    long long end = length;
    bool zero = false;
    // A file read on demand is searched granule by granule.
    for (long long from = start; from < length && !zero;) {
        const long long stop = readFd >= 0 ? std::min(length, (from / kGranule + 1) * kGranule) : length;
        if (readFd >= 0)
            ensureRead(from, stop - from);
        if (const void* z = std::memchr(base + from, 0, static_cast<size_t>(stop - from))) {
            end = static_cast<const unsigned char*>(z) - base;
            zero = true;
        }
        from = stop;
    }
    position = zero ? end + 1 : end;
    return std::string(reinterpret_cast<const char*>(base + start), static_cast<size_t>(end - start));
}

void Archive::write_cstring(std::string_view s)
{
    put(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    writeBYTE(0);
}

std::string Archive::read_mfc_string()
{
    const int length = readBYTE();
    return std::string(readText(length));
}

void Archive::write_mfc_string(std::string_view s)
{
    // The length byte must describe the bytes that follow it.
    if (s.size() > 255)
        s = s.substr(0, 255);
    writeBYTE(static_cast<unsigned char>(s.size()));
    put(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

std::string Archive::read_pstring()
{
    const int length = readBYTE();
    std::string text(readText(length));
    if (length % 2 == 0)
        readBYTE();
    return text;
}

void Archive::write_pstring(std::string_view s)
{
    if (s.size() > 255)
        s = s.substr(0, 255);
    write_mfc_string(s);
    if (s.size() % 2 == 0)
        writeBYTE(0);
}

// ---------------------------------------------------------------------------
// Alignment and chunk sizes
// ---------------------------------------------------------------------------

void Archive::readPad(int n)
{
    if (n < 1) return;
    const long long p = pos();
    if (p % n)
        seek(p + n - p % n);
}

void Archive::writePad(int n)
{
    if (n < 1 || (mode != BufferWrite && mode != FileWrite)) return;
    const long long p = pos();
    if (p % n)
        putZeros(size_t(n - p % n));
}

void Archive::willPutSize()
{
    sizeStack.push_back(pos());
    writeValue_BE(0, 4);
}

long long Archive::putSizeBE(bool bigEndian)
{
    if (sizeStack.empty())
        return 0;
    const long long start = sizeStack.back();
    sizeStack.pop_back();
    const long long end = pos();
    const long long size = end - start - 4;
    seek(start);
    if (bigEndian)
        writeValue_BE(static_cast<unsigned int>(size), 4);
    else
        writeValue_LE(static_cast<unsigned int>(size), 4);
    seek(end);
    return size;
}
