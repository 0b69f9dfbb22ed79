// qv::sprintf: the printf-like formatter behind messages, file names, settings
// keys and protocol texts. The argument's type chooses the writer; the
// conversion letter only selects among the forms that writer supports. The
// common forms ("%s", "%d", "%02d", "%02X", "%.2f", "%b", "%c", "%u", "%%")
// are written here; rarer forms go to the C library's snprintf one conversion
// at a time. A conversion that does not fit its argument writes nothing.
#pragma once

#include "core/NumberText.h"
#include "core/QvDebug.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {
namespace detail {

// Non-zero (the code itself) exactly for the conversion letters
// A E F G X a b c d e f g o p s u x.
extern const char char_values[128];
extern const char hex_digits[17];

template <typename T>
concept debug_writable = requires(QvDebug stream, const T& value) { stream << value; };

template <typename T>
inline constexpr bool always_false = false;

template <typename Ch>
class formatter;

template <>
class formatter<char> {
public:
    static constexpr int inline_capacity = 256;

    // Formats the whole text; read it afterwards with begin()/end().
    template <typename... Args>
    explicit formatter(std::string_view pattern, const Args&... args)
        : m_end(pattern.data() + pattern.size()), m_pos(pattern.data())
    {
        ((process(), writeParam(args), clearConversion()), ...);
        process();
    }
    ~formatter();
    formatter(const formatter&) = delete;
    formatter& operator=(const formatter&) = delete;

    const char* begin() const { return m_begin; }
    const char* end() const { return m_out; }
    size_t size() const { return size_t(m_out - m_begin); }
    std::string_view view() const { return std::string_view(m_begin, size()); }

    // Copies literal text up to the next conversion and records it; false
    // when the pattern ended without one.
    bool process();

    // Writes one argument under the recorded conversion.
    template <typename T>
    void writeParam(const T& arg);

    template <std::integral T>
    void writeInt(T value)
    {
        writeDecimal(magnitude(value), is_negative(value), 0, '0');
    }
    template <std::integral T>
    void writeInt_Width(T value, int width, char fill)
    {
        writeDecimal(magnitude(value), is_negative(value), width, fill);
    }
    template <std::integral T>
    void writeUInt_Width(T value, int width, char fill)
    {
        writeDecimal(as_u64(value), false, width, fill);
    }
    template <std::integral T>
    void writeHex_Width(T value, int width, char fill)
    {
        writeHex(as_u64(value), width, fill);
    }
    void writeDouble(double value, int precision);
    void writePointer(const void* p);

private:
    template <std::integral T>
    static uint64_t as_u64(T value)
    {
        if constexpr (std::is_signed_v<T>)
            return uint64_t(int64_t(value));
        else
            return uint64_t(value);
    }
    template <std::integral T>
    static bool is_negative(T value)
    {
        if constexpr (std::is_signed_v<T>)
            return value < 0;
        else
            return false;
    }
    template <std::integral T>
    static uint64_t magnitude(T value)
    {
        return is_negative(value) ? uint64_t(0) - as_u64(value) : as_u64(value);
    }

    void clearConversion()
    {
        m_conv = nullptr;
        m_convLen = 0;
    }
    char letter() const { return m_conv[m_convLen - 1]; }
    bool isPlain() const { return m_convLen == 2; }
    // '%', a fill of '0' or ' ', one width digit, the letter.
    bool isPadded() const
    {
        return m_convLen == 4 && (m_conv[1] == '0' || m_conv[1] == ' ') && m_conv[2] >= '0' && m_conv[2] <= '9';
    }
    int widthDigit() const { return m_conv[2] - '0'; }

    char* reserve(size_t n);
    void append(const char* text, size_t n)
    {
        if (size_t(m_capacity) - size() < n)
            reserve(n);
        for (size_t i = 0; i < n; ++i)
            m_out[i] = text[i];
        m_out += n;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Appends `text`, then overwrites and empties it.
    void appendWiping(std::string& text);
    void append(char c)
    {
        if (size() == size_t(m_capacity))
            reserve(1);
        *m_out++ = c;
    }

    void writeDecimal(uint64_t magnitude, bool negative, int width, char fill);
    void writeHex(uint64_t value, int width, char fill);
    void writeCString(const char* text);
    void writeStringView(std::string_view text);
    void writeFloating(double value);
    void writeOtherPointer(const void* p);

    // Passthrough of the current conversion to snprintf.
    void passthrough(int value);
    void passthrough(unsigned value);
    void passthrough(long value);
    void passthrough(unsigned long value);
    void passthrough(long long value);
    void passthrough(unsigned long long value);
    void passthrough(double value);
    void passthrough(const char* value);
    template <typename A>
    void passthroughAs(int kind, A value);
    template <typename A>
    void snprintfAppend(const char* format, A value);

    template <std::integral T>
    void writeInteger(T value);

    template <typename T>
    void writeDebugText(const T& value)
    {
        // One stream per thread and argument type; its text is always taken
        // out, so it never reaches the log.
        static thread_local QvDebug stream;
        std::string& text = stream.text();
        text.clear();
        stream << value;
        append(text);
        text.clear();
    }

    const char* m_end;
    const char* m_pos;
    const char* m_conv = nullptr;
    int32_t m_convLen = 0;

    char* m_begin = m_inline;
    char* m_out = m_inline;
    int32_t m_capacity = inline_capacity;
    char m_inline[inline_capacity];
};

template <std::integral T>
void formatter<char>::writeInteger(T value)
{
    switch (letter()) {
    case 'd':
        if (isPlain())
            writeInt(value);
        else if (isPadded())
            writeInt_Width(value, widthDigit(), m_conv[1]);
        else
            passthrough(+value);
        return;
    case 'u':
        if (isPlain())
            writeDecimal(as_u64(value), false, 0, '0');
        else if (isPadded())
            writeUInt_Width(value, widthDigit(), m_conv[1]);
        else
            passthrough(+value);
        return;
    case 'X':
        if (m_convLen == 4 && m_conv[2] >= '0' && m_conv[2] <= '9')
            writeHex_Width(value, widthDigit(), '0');
        else
            writeHex(as_u64(value), 0, '0');
        return;
    case 'c':
        if (isPlain())
            append(char(as_u64(value) & 0xFF));
        else
            passthrough(+value);
        return;
    case 'b':
        if (isPlain())
            append(value != 0 ? std::string_view("true") : std::string_view("false"));
        else
            passthrough(+value);
        return;
    case 's':
        if (isPlain())
            writeDebugText(value);
        return;
    case 'f':
    case 'g':
    case 'p':
        return;
    default: // x o e E F G a A
        passthrough(+value);
        return;
    }
}

template <typename T>
void formatter<char>::writeParam(const T& arg)
{
    if (m_convLen == 0)
        return;
    if constexpr (std::is_array_v<T>) {
        using E = std::remove_cv_t<std::remove_extent_t<T>>;
        static_assert(std::is_same_v<E, char>, "qv::sprintf: only character arrays are formatted");
        // A fixed-size field need not hold a NUL; never read past its end.
        constexpr size_t n = std::extent_v<T>;
        size_t len = 0;
        while (len < n && arg[len] != '\0')
            ++len;
        if (len < n)
            writeCString(arg);
        else
            writeStringView(std::string_view(arg, n));
    } else if constexpr (std::is_same_v<T, std::string>) {
        writeCString(arg.c_str());
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        writeStringView(arg);
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        writeCString(arg);
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        if constexpr (sizeof(U) <= sizeof(int))
            writeInteger(int(arg));
        else
            writeInteger(U(arg));
    } else if constexpr (std::is_integral_v<T>) {
        writeInteger(arg);
    } else if constexpr (std::is_floating_point_v<T>) {
        writeFloating(double(arg));
    } else if constexpr (std::is_pointer_v<T>) {
        writeOtherPointer(static_cast<const void*>(arg));
    } else if constexpr (qv::is_secret_v<T>) {
        // Secret types show their clear text only for an exact "%s", through
        // their own reveal(); the formatter's copy of it is wiped at once.
        if constexpr (requires(std::string& out) { arg.reveal(out); }) {
            if (letter() == 's' && isPlain()) {
                std::string text;
                arg.reveal(text);
                appendWiping(text);
            }
        }
    } else if constexpr (debug_writable<T>) {
        if (letter() == 's' && isPlain())
            writeDebugText(arg);
    } else {
        static_assert(always_false<T>, "qv::sprintf: argument type has no writer");
    }
}

} // namespace detail

// Formats `args` by `pattern` (see the file comment).
template <typename... Args>
std::string sprintf(std::string_view pattern, const Args&... args)
{
    const detail::formatter<char> f(pattern, args...);
    return std::string(f.begin(), f.end());
}

} // namespace qv
