// The debug stream: values appended with operator<< collect in one text that
// becomes one entry of the system log when the last handle goes away. The
// same writers give the formatter its "%s" texts of numbers and class types.
#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

// Types whose text must never reach the log (enciphered strings and the like)
// specialise this to std::true_type. The generic writers below then refuse
// them, so neither a debug stream nor the formatter's "%s" prints them unless
// their owner writes a dedicated writer.
template <typename T>
struct is_secret : std::false_type {};

template <typename T>
inline constexpr bool is_secret_v = is_secret<std::remove_cvref_t<T>>::value;

} // namespace qv

class QvDebug {
public:
    class Stream {
    public:
        Stream() = default;
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // A non-empty text is logged, followed by a line feed.
        ~Stream();

        std::string text;
    };

    QvDebug();

    // The text shared by every copy of this handle.
    std::string& text() const { return m_stream->text; }

private:
    std::shared_ptr<Stream> m_stream;
};

// Writes one entry to the system log. Callable from any thread.
void DebugLog(std::string_view text);

// Where DebugLog sends its entries: syslog(3) unless replaced (tests capture
// the entries). Returns the previous sink; an empty function restores syslog.
using DebugLogSink = std::function<void(std::string_view)>;
DebugLogSink setDebugLogSink(DebugLogSink sink);

QvDebug operator<<(QvDebug stream, unsigned char value);  // "0x0A"
QvDebug operator<<(QvDebug stream, unsigned short value); // "0x00FF"
QvDebug operator<<(QvDebug stream, int value);
QvDebug operator<<(QvDebug stream, unsigned int value);
QvDebug operator<<(QvDebug stream, long value);
QvDebug operator<<(QvDebug stream, long long value);
QvDebug operator<<(QvDebug stream, char value);
QvDebug operator<<(QvDebug stream, double value);                    // "%8.5f"
QvDebug operator<<(QvDebug stream, const std::array<int, 4>& value); // firmware version "%d.%d%d.%d"

namespace qv::detail {

template <typename T>
concept has_to_string = requires(const T& value) {
    { value.toString() } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept ostream_writable = requires(std::ostream& os, const T& value) { os << value; };

} // namespace qv::detail

// Enumerations: their integer value in decimal.
template <typename T>
    requires std::is_enum_v<T> && (!qv::is_secret_v<T>)
QvDebug operator<<(QvDebug stream, T value)
{
    stream.text() += std::to_string(static_cast<std::underlying_type_t<T>>(value) + 0);
    return stream;
}

// Classes that describe themselves with toString().
template <typename T>
    requires qv::detail::has_to_string<T> && (!qv::is_secret_v<T>)
QvDebug operator<<(QvDebug stream, const T& value)
{
    const auto& text = value.toString();
    stream.text() += std::string_view(text);
    return stream;
}

// Everything else that the standard streams can write. The stream's type is
// checked first, so that a standard stream's own "<<" lookup (which finds this
// template through the global namespace) never asks whether the standard
// stream can write the value while deciding just that.
template <std::same_as<QvDebug> Stream, typename T>
    requires qv::detail::ostream_writable<T> && (!std::is_enum_v<T>) && (!qv::detail::has_to_string<T>) &&
             (!qv::is_secret_v<T>)
QvDebug operator<<(Stream stream, const T& value)
{
    std::ostringstream os;
    os << value;
    stream.text() += os.str();
    return stream;
}
