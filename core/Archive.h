#pragma once
// Archive: the binary stream under every file and message format.
//
// It reads a caller's byte span, a whole file or the bytes it has just
// written, and writes into a growing byte buffer of its own or into a file.
// Reads never fail: a read beyond the data yields 0 or a shorter result and
// stops at the end. Writes in a read mode or a closed stream are ignored.
//
// Modes:
//   0 closed        reads give 0/empty, writes ignored, size() 0, pos() 0
//   1 buffer read   the caller's span (must outlive the stream's use of it)
//   2 buffer write  an owned buffer; what was written can be read back
//   3 file read     the file as it is when opened: a short file is read
//                   whole at once; a long one is read on demand through
//                   its descriptor, and buffers (readBuffer_BE/LE) go from
//                   the file straight into the caller's buffer, so the
//                   stream holds only the bytes read through it otherwise.
//                   Bytes of a long file cut short by another process
//                   while it is open read as zeros past the cut (cutShort()).
//   4 file write    a file written in large pieces; reads give 0/empty,
//                   size() 0, pos() is the file position
//
// Views returned by readData and readText stay valid until the stream is
// closed or reopened and, in buffer-write mode, until the next write that
// makes the buffer grow.
//
// A file write that fails (short write, failed flush, seek or close) is
// remembered: failed() stays true until the next open operation, so a caller
// that must know whether its file reached the disk can ask after close().
//
// writeBufferByReference_BE lets a file write take a caller's buffer when it
// writes its pending bytes out instead of copying it at once: the buffer
// must stay in place and unchanged until the stream's next sync(), close()
// or open.
#include "core/BufferT.h"
#include "core/DateTime.h"
#include "core/FileAccess.h"
#include "core/StrongType.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Archive
{
public:
    enum Mode : int { Closed = 0, BufferRead = 1, BufferWrite = 2, FileRead = 3, FileWrite = 4 };

    // Buffer-write mode with an empty buffer at position 0.
    Archive();
    // Closes the stream and removes its temporary file.
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // ---- Opening and closing (each first closes the current source) -------
    void openBufferRead(std::span<const unsigned char> bytes);
    void openBufferWrite();
    // Opens a regular file for reading (mode 3); false (stream closed) when
    // the file is missing, empty, no regular file or cannot be read.
    bool openFileRead(const std::string& path);
    // Creates or truncates the file; false (stream closed) when it cannot.
    bool openFileWrite(const std::string& path);
    // Creates a file that did not exist before (never follows a symbolic link,
    // mode 0600) and opens it for writing; false (stream closed) when the name
    // is taken or the file cannot be created.
    bool openNewFileWrite(const std::string& path);
    // Makes a new temporary file "<prefix>_<n>.tmp" in the application's
    // temporary folder and opens it for writing; returns its path, or "" when
    // it cannot be created. The previous temporary file of this stream is
    // removed first. The file stays on disk through close().
    std::string openTempFileWrite(std::string_view prefix);
    // Opens the temporary file for reading (file-read mode).
    bool openTempFileRead();
    // Ends the current source: mode 0, position 0. The temporary file's name
    // is kept.
    void close();
    // close(), then removes the temporary file, if any.
    void deleteTemp();

    // File-write mode: flushes the stream's buffers and the file's data to the
    // disk. False when that fails (failed() is then true).
    bool sync();
    // File-write mode, for a file that will be synced when complete (a save):
    // its pieces are started on their way to the disk as they are written, so
    // that sync() has less left to wait for. Until the next open operation.
    void startWritebackEarly() { writebackEarly = mode == FileWrite; }
    // True when a file write, flush, seek or close has failed since the last
    // open operation.
    bool failed() const { return writeFailed; }
    // Why the first of those failures happened, in the user's words ("The
    // disk is full", "The disk could not be written" ...); "" while none has.
    std::string writeError() const;
    // File-read mode: true once a read found the file shorter than it was
    // when opened (the missing bytes read as zeros).
    bool cutShort() const { return readCut; }
    // Why the last file open failed, in the user's words ("No such file",
    // "The file is empty", "The disk is read-only" ...); "" after an open that
    // worked.
    const std::string& openError() const { return openFailure; }

    int getMode() const { return mode; }
    // The path being written (file write) or read (file read); "" otherwise.
    std::string filename() const;
    // Path of the temporary file made by openTempFileWrite, "" when none.
    const std::string& tempFileName() const { return tempName; }
    // Copies the data (buffer read, buffer write, file read) into out; leaves
    // out unchanged when closed or writing a file.
    void toBuffer(Buffer& out) const;

    long long size() const;
    long long pos() const;
    // Beyond the end is allowed (a later buffer write fills the gap with
    // zeros); a negative position counts as 0.
    void seek(long long p);

    // ---- Values ----------------------------------------------------------
    unsigned char readBYTE();
    void writeBYTE(unsigned char v);
    // Unsigned integers of n bytes (1 to 4) in either byte order.
    unsigned int readValue_BE(int n);
    unsigned int readValue_LE(int n);
    void writeValue_BE(unsigned int v, int n);
    void writeValue_LE(unsigned int v, int n);
    // MIDI variable-length quantity: at most four bytes, at most 0x0FFFFFFF.
    int readVarLength();
    void writeVarLength(int v);
    // IEEE 754 80-bit extended float, big-endian (AIFF).
    double readFloat80();
    void writeFloat80(double x);

    // ---- Bytes -----------------------------------------------------------
    // n bytes (n = -1: the rest) as a view into the data.
    std::span<const unsigned char> readData(long long n);
    // File-read mode of a long file: its bytes are read on demand, so that a
    // long stretch can be taken in pieces through readAt instead of through
    // a view, which holds all of it in memory at once.
    bool readsOnDemand() const { return readFd >= 0; }
    // Copies n bytes at `at` of the data (any read mode) into `to` without
    // moving the position; bytes past the data are zeros. Several threads
    // may call it at once (nothing else may use the archive meanwhile).
    void readAt(long long at, unsigned char* to, size_t n) const;
    void writeData(std::span<const unsigned char> bytes);
    // 4-byte count, then the bytes.
    void readBuffer_BE(Buffer& out);
    void readBuffer_LE(Buffer& out);
    void writeBuffer_BE(const Buffer& b);
    void writeBuffer_LE(const Buffer& b);
    // writeBuffer_BE, except that in file-write mode the bytes of b may be
    // written from b itself later on: b must stay in place and unchanged
    // until the next sync(), close() or open (the file's bytes are the same).
    void writeBufferByReference_BE(const Buffer& b);

    // Hundredths as a 4-byte big-endian unsigned integer.
    qv::strong_type<double, qv__strong_Currency> readCurrency();
    void writeCurrency(qv::strong_type<double, qv__strong_Currency> amount);
    // Day, month and year, each a 4-byte big-endian integer.
    Date readDate();
    void writeDate(const Date& d);
    // The stored date-time text "YYYY-MM-DD hh:mm:ss" as a C string; a text
    // that does not parse reads as the all-zero DateTime.
    DateTime readDateTime();
    void writeDateTime(const DateTime& t);

    // ---- Text ------------------------------------------------------------
    // Fixed-width field of n bytes (-1: the rest / the text's own length);
    // the text read ends at the first 0x00 or 0xFF byte.
    std::string_view readText(int n);
    void writeText(std::string_view s, int n);
    // The text and one zero byte.
    std::string read_cstring();
    void write_cstring(std::string_view s);
    // One length byte, then the text (at most 255 bytes).
    std::string read_mfc_string();
    void write_mfc_string(std::string_view s);
    // As the above, plus one zero pad byte after an even length.
    std::string read_pstring();
    void write_pstring(std::string_view s);

    // ---- Alignment and chunk sizes ----------------------------------------
    void readPad(int n);
    void writePad(int n);
    // Opens a chunk: remembers the position and writes a 4-byte placeholder.
    void willPutSize();
    // Closes the innermost chunk: writes the count of bytes written after its
    // placeholder into it (big- or little-endian) and returns that count.
    long long putSizeBE(bool bigEndian);

private:
    const unsigned char* readBase() const;
    long long readLength() const;
    // Clamps a read of n bytes (-1: the rest) at the current position and
    // moves over it; returns the start of the bytes and stores their count.
    const unsigned char* take(long long n, long long& count);
    // byReference: a file write may take the bytes from where they lie later
    // on (writeBufferByReference_BE's rule).
    void put(const unsigned char* bytes, size_t k, bool byReference = false);
    void putZeros(size_t k);
    // File-write mode: writes go through the pending pieces, the bytes of the
    // file from pendingStart on that are not written yet: bytes copied into
    // `pending`, or a caller's bytes referred to where they lie. Chunk sizes
    // patched inside copied bytes cost no system call; the pieces leave
    // once they reach kPendingLimit bytes, a long payload not referred to
    // with them at once, through the writing thread's stage block (see
    // flushPending); bytes before them are written in place.
    void putToFile(const unsigned char* bytes, size_t k, bool byReference);
    void appendCopied(const unsigned char* bytes, size_t k);
    long long pendingLength() const;
    void flushPending();
    // Marks the file write failed, keeping the first error number.
    void failWrite(int error);
    bool writeAt(long long at, const unsigned char* bytes, size_t k);
    // File-read mode of a long file: `lazy` spans the file's length in a
    // reserved, untouched mapping; each granule of it is read from the file
    // the first time a read reaches it.
    void ensureRead(long long at, long long n);
    // Copies n bytes at `at` out of the file: granules read already from
    // the mapping, the others straight from the file.
    void copyOut(long long at, unsigned char* to, size_t n) const;
    void readBufferOf(Buffer& out, long long n);
    // Reads file bytes at `at`; what the file no longer holds becomes zeros.
    void readFileAt(long long at, unsigned char* to, size_t n) const;

    long long position = 0;
    std::span<const unsigned char> readSpan;
    Buffer writeBuffer;
    // The bytes of file-read mode (its path is in fileName): a short file
    // whole, a long one on demand through readFd into `lazy`.
    std::unique_ptr<unsigned char[]> fileBytes;
    size_t fileBytesLength = 0;
    int readFd = -1;
    unsigned char* lazy = nullptr;
    size_t lazyLength = 0;
    std::vector<unsigned char> lazyFilled;
    mutable std::atomic<bool> readCut = false; // set by readAt, which may run on several threads
    FILE* file = nullptr;
    // A run of pending file bytes: `length` bytes at `at` (from pendingStart)
    // that are `referenced` bytes of a caller, or bytes of `pending` from
    // `copied` on when `referenced` is null. `largeBlock`: the referenced
    // bytes are a buffer in a large block of the heap policy.
    struct PendingPiece
    {
        size_t at = 0;
        size_t length = 0;
        const unsigned char* referenced = nullptr;
        size_t copied = 0;
        bool largeBlock = false;
    };
    std::vector<PendingPiece> pieces;
    std::vector<unsigned char> pending;
    long long pendingStart = 0;
    bool writebackEarly = false;
    std::string fileName;
    std::string tempName;
    int mode = BufferWrite;
    std::vector<long long> sizeStack;
    bool writeFailed = false;
    int writeErrno = 0; // of the first failed write, flush, seek or close
    std::string openFailure;
};
