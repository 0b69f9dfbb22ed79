/*
 * Collects streamed values in one shared text and sends it as a single log entry when the last
 * handle is destroyed. Each writer takes the handle by value and returns it; the copies share one
 * text, so a chain of writers adds to the same entry. Entries go to a replaceable sink or, without
 * one, to syslog. The sink is shared by all threads and guarded by a mutex.
 */
#include "core/QvDebug.h"

#include "core/Formatter.h"
#include "core/NumberText.h"

#include <mutex>
#include <syslog.h>

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Access needs sinkMutex. Shared ownership keeps a sink alive for a thread still calling it after
// another thread has replaced it.
std::shared_ptr<const DebugLogSink>& sinkSlot()
{
    static std::shared_ptr<const DebugLogSink> sink;
    return sink;
}

void appendHex(std::string& text, unsigned value, int digits)
{
    char out[2 + 8] = {'0', 'x'};
    // Fills from the lowest hex digit leftwards, keeping leading zeros: 10 in two digits gives
    // 0x0A. The array has room for at most eight digits.
    for (int i = digits - 1; i >= 0; --i) {
        out[2 + i] = qv::detail::hex_digits[value & 0xF];
        value >>= 4;
    }
    text.append(out, size_t(2 + digits));
}

void appendDecimal(std::string& text, long long value)
{
    char digits[32];
    char* end = digits + sizeof digits;
    char* first =
        qv::detail::write_decimal(value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value), end);
    if (value < 0)
        *--first = '-';
    text.append(first, end);
}

} // namespace

QvDebug::Stream::~Stream()
{
    if (!text.empty()) {
        text += '\n';
        DebugLog(text);
    }
}

QvDebug::QvDebug() : m_stream(std::make_shared<Stream>()) {}

void DebugLog(std::string_view text)
{
    // The pointer is copied under the lock and called outside it, so a sink may log or replace the
    // sink without a deadlock.
    std::shared_ptr<const DebugLogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink && *sink) {
        (*sink)(text);
        return;
    }
    // The explicit length is needed because a string_view may lack a closing NUL, and the fixed
    // format keeps percent signs in the text literal.
    syslog(LOG_NOTICE, "%.*s", int(text.size()), text.data());
}

DebugLogSink setDebugLogSink(DebugLogSink sink)
{
    // An empty function is stored as null, which sends later entries to syslog.
    auto next = sink ? std::make_shared<const DebugLogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex());
    auto previous = std::move(sinkSlot());
    sinkSlot() = std::move(next);
    return previous ? *previous : DebugLogSink();
}

QvDebug operator<<(QvDebug stream, unsigned char value)
{
    appendHex(stream.text(), value, 2);
    return stream;
}

QvDebug operator<<(QvDebug stream, unsigned short value)
{
    appendHex(stream.text(), value, 4);
    return stream;
}

QvDebug operator<<(QvDebug stream, int value)
{
    appendDecimal(stream.text(), value);
    return stream;
}

QvDebug operator<<(QvDebug stream, unsigned int value)
{
    appendDecimal(stream.text(), value);
    return stream;
}

QvDebug operator<<(QvDebug stream, long value)
{
    appendDecimal(stream.text(), value);
    return stream;
}

QvDebug operator<<(QvDebug stream, long long value)
{
    appendDecimal(stream.text(), value);
    return stream;
}

QvDebug operator<<(QvDebug stream, char value)
{
    stream.text() += value;
    return stream;
}

QvDebug operator<<(QvDebug stream, double value)
{
    stream.text() += qv::sprintf("%8.5f", value);
    return stream;
}

QvDebug operator<<(QvDebug stream, const std::array<int, 4>& value)
{
    // The two middle numbers share one field: {1, 0, 3, 2} prints as 1.03.2.
    stream.text() += qv::sprintf("%d.%d%d.%d", value[0], value[1], value[2], value[3]);
    return stream;
}
