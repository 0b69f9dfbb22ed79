/*
 * Scans the pattern, owns the growing output and writes each argument in its final form. process()
 * copies literal text and records the next conversion as a pointer and length into the pattern;
 * the writers then read its letter and length to choose between formatting directly and handing it
 * to snprintf. Both ways end in one buffer, which starts inside the object and moves to the heap
 * when it outgrows it. The recorded conversion must be set before a writer that reads letter()
 * runs.
 */
#include "core/Formatter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qv::detail {

// A zero entry does not end a conversion: in "%ld" the scan passes over 'l' and stops at 'd'.
const char char_values[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x30
    0, 'A', 0, 0, 0, 'E', 'F', 'G', 0, 0, 0, 0, 0, 0, 0, 0, // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 'X', 0, 0, 0, 0, 0, 0, 0, // 0x50
    0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0, 0, 0, 0, 0, 0, 0, 'o', // 0x60
    'p', 0, 0, 's', 0, 'u', 0, 0, 'x', 0, 0, 0, 0, 0, 0, 0, // 0x70
};

const char hex_digits[17] = "0123456789ABCDEF";

namespace {

enum Kind { Integer, Floating, Pointer };

// Whether the C library may be given this conversion with one argument of
// the given kind. Forms that would read an argument that was never passed
// ('*' widths, positional '$' forms), write through it ('n'), or take it as
// a string pointer when it is not one are refused: they write nothing.
bool passthroughAllowed(const char* conv, int len, Kind kind)
{
    int i = 1;
    // strchr also finds the NUL that ends its set, so a NUL byte in the pattern has to be excluded
    // separately.
    while (i < len && std::strchr("-+ #0'I", conv[i]) && conv[i] != '\0')
        ++i;
    while (i < len && conv[i] >= '0' && conv[i] <= '9')
        ++i;
    if (i < len && conv[i] == '.') {
        ++i;
        while (i < len && conv[i] >= '0' && conv[i] <= '9')
            ++i;
    }
    bool wide = false;
    while (i < len && conv[i] != '\0' && std::strchr("hlLqjzZt", conv[i])) {
        if (conv[i] == 'l')
            wide = true;
        // 'L' would make snprintf read a long double, while floating arguments are passed as
        // double.
        if (conv[i] == 'L' || conv[i] == 'q')
            return false;
        ++i;
    }
    if (i >= len)
        return false;
    switch (conv[i]) {
    case '*':
    case '$':
    case 'n':
    case 'S':
    case '\0':
        return false;
    // "%ls" reads wide characters, so a char pointer is accepted only without 'l'.
    case 's':
        return kind == Pointer && !wide;
    default:
        return true;
    }
}

} // namespace

formatter<char>::~formatter()
{
    if (m_begin != m_inline)
        ::operator delete(m_begin);
}

void formatter<char>::appendWiping(std::string& text)
{
    append(text);
    // Clearing alone would leave the characters in memory; explicit_bzero is a write the compiler
    // may not drop.
    if (!text.empty())
        ::explicit_bzero(text.data(), text.size());
    text.clear();
}

char* formatter<char>::reserve(size_t n)
{
    const size_t used = size();
    if (size_t(m_capacity) - used >= n)
        return m_out;
    // Tested by subtraction before adding, so used + n cannot wrap and the capacity still fits its
    // int32_t field.
    if (n > size_t(INT32_MAX) - used)
        throw std::bad_alloc();
    const size_t needed = used + n;
    // Doubling keeps repeated appends cheap; a larger request sets the size itself. With 250 bytes
    // used of 256, asking for 400 gives 650, not 512.
    size_t capacity = size_t(m_capacity) * 2;
    if (capacity < needed)
        capacity = needed;
    if (capacity > size_t(INT32_MAX))
        capacity = size_t(INT32_MAX);
    // Allocated before the old block is released, so a throw here leaves the existing text intact.
    char* block = static_cast<char*>(::operator new(capacity));
    std::memcpy(block, m_begin, used);
    if (m_begin != m_inline)
        ::operator delete(m_begin);
    m_begin = block;
    m_out = block + used;
    m_capacity = int32_t(capacity);
    return m_out;
}

// Once the pattern is used up, further calls return false with no conversion recorded, and surplus
// arguments write nothing.
bool formatter<char>::process()
{
    while (m_pos < m_end) {
        const char* pct = static_cast<const char*>(std::memchr(m_pos, '%', size_t(m_end - m_pos)));
        if (pct == nullptr) {
            append(m_pos, size_t(m_end - m_pos));
            m_pos = m_end;
            return false;
        }
        append(m_pos, size_t(pct - m_pos));
        for (;;) {
            if (pct + 1 == m_end) { // a lone '%' at the end is dropped
                m_pos = m_end;
                return false;
            }
            // The break leaves only the inner loop; the outer one goes on looking for a conversion
            // after "%%".
            if (pct[1] == '%') {
                append('%');
                m_pos = pct + 2;
                break;
            }
            const char* q = pct + 1;
            while (q < m_end && *q != '%') {
                const unsigned char c = static_cast<unsigned char>(*q);
                if (c < 128 && char_values[c] != 0)
                    break;
                ++q;
            }
            if (q == m_end) { // unfinished conversion: literal text
                append(pct, size_t(m_end - pct));
                m_pos = m_end;
                return false;
            }
            // In "%5%d" the "%5" goes out as text and scanning restarts at the second '%', which
            // gives "%d".
            if (*q == '%') { // a new '%' ends the unfinished conversion
                append(pct, size_t(q - pct));
                pct = q;
                continue;
            }
            m_conv = pct;
            // Counts both the '%' and the letter: "%d" is 2 and "%02d" is 4, the lengths that
            // isPlain() and isPadded() test.
            m_convLen = int32_t(q - pct + 1);
            m_pos = q + 1;
            return true;
        }
    }
    return false;
}

void formatter<char>::writeDecimal(uint64_t magnitude, bool negative, int width, char fill)
{
    char digits[32];
    char* end = digits + sizeof digits;
    const char* first = write_decimal(magnitude, end);
    const int count = int(end - first);
    // The sign precedes the fill and uses up one place of the width: -5 with width 3 and fill '0'
    // becomes "-05".
    if (negative) {
        append('-');
        --width;
    }
    for (int pad = width - count; pad > 0; --pad)
        append(fill);
    append(first, size_t(count));
}

void formatter<char>::writeHex(uint64_t value, int width, char fill)
{
    char digits[16];
    char* end = digits + sizeof digits;
    char* p = end;
    // Runs at least once so that zero yields "0". Digits fill the array backwards, and 16 of them
    // hold any 64-bit value.
    do {
        *--p = hex_digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    // The width is a minimum: 255 with width 4 and fill '0' gives "00FF", while longer values are
    // never cut.
    for (int pad = width - int(end - p); pad > 0; --pad)
        append(fill);
    append(p, size_t(end - p));
}

void formatter<char>::writeDouble(double value, int precision)
{
    // The precision becomes a single digit character in the format below, so it must lie in 0 to
    // 9.
    if (precision < 0)
        precision = 0;
    if (precision > 9)
        precision = 9;
    // The comparison is negated because NaN fails every ordering test; written with >=, it would
    // miss NaN.
    if (!(std::fabs(value) < 2147483648.0)) {
        // Outside the integer range of the own conversion (and infinities, NaN).
        char format[] = "%.0f";
        format[2] = char('0' + precision);
        snprintfAppend(format, value);
        return;
    }
    char buffer[32];
    append(qv::ftos(value, precision, buffer));
}

void formatter<char>::writePointer(const void* p)
{
    append("0x", 2);
    // Pads to eight digits: address 0x1234 prints as "0x00001234", and longer addresses print in
    // full.
    writeHex(uint64_t(reinterpret_cast<uintptr_t>(p)), 8, '0');
}

void formatter<char>::writeCString(const char* text)
{
    switch (letter()) {
    case 's':
        if (isPlain()) {
            // A null string writes nothing here, whereas a plain "%p" shows it as zeros.
            if (text != nullptr)
                append(text, std::strlen(text));
        } else if (text != nullptr) {
            passthrough(text);
        }
        return;
    case 'p':
        if (isPlain())
            writePointer(text);
        else
            passthrough(text);
        return;
    case 'X':
    case 'b':
    case 'c':
    case 'd':
    case 'f':
    case 'g':
    case 'u':
    case 'x':
        return;
    default:
        passthrough(text);
        return;
    }
}

void formatter<char>::writeStringView(std::string_view text)
{
    // The plain form appends by length, so NUL bytes inside the view are kept.
    if (letter() == 's' && isPlain()) {
        append(text);
        return;
    }
    // A view need not end in a NUL, which the C string path requires; the copy supplies it and
    // lives until the call returns.
    const std::string copy(text);
    writeCString(copy.c_str());
}

void formatter<char>::writeFloating(double value)
{
    switch (letter()) {
    case 'f':
        // Matches forms like "%.2f", where widthDigit() reads the precision, as it sits at the
        // same index as a width. A bare "%f" goes to snprintf.
        if (m_convLen == 4 && m_conv[1] == '.' && m_conv[2] >= '0' && m_conv[2] <= '9')
            writeDouble(value, widthDigit());
        else
            passthrough(value);
        return;
    case 's':
        if (isPlain())
            writeDebugText(value);
        return;
    case 'X':
    case 'b':
    case 'c':
    case 'd':
    case 'p':
    case 'u':
    case 'x':
        return;
    default: // g e E F G a A o
        passthrough(value);
        return;
    }
}

void formatter<char>::writeOtherPointer(const void* p)
{
    // Other pointers are not known to point at text, so only their address can be written.
    if (letter() == 'p' && isPlain())
        writePointer(p);
}

template <typename A>
void formatter<char>::snprintfAppend(const char* format, A value)
{
    char scratch[256];
    const int n = std::snprintf(scratch, sizeof scratch, format, value);
    if (n <= 0)
        return;
    // The count excludes the NUL, so 255 characters fit the scratch buffer and 256 do not.
    if (n < int(sizeof scratch)) {
        append(scratch, size_t(n));
        return;
    }
    // The scratch buffer held only part of it: format again into the output.
    char* out = reserve(size_t(n) + 1); // the extra byte takes snprintf's NUL
    const int written = std::snprintf(out, size_t(n) + 1, format, value);
    // The end moves only if the second pass produced the same count; the NUL stays beyond the text
    // and is overwritten by the next append.
    if (written == n)
        m_out += n;
}

template <typename A>
void formatter<char>::passthroughAs(int kind, A value)
{
    if (!passthroughAllowed(m_conv, m_convLen, Kind(kind)))
        return;
    char small[64];
    // Declared outside the branch so that its characters outlive the snprintf call that reads
    // them.
    std::string large;
    const char* format;
    // The recorded conversion points into the pattern with no NUL after it, so it is copied out;
    // strictly less leaves room for the terminator.
    if (size_t(m_convLen) < sizeof small) {
        std::memcpy(small, m_conv, size_t(m_convLen));
        small[m_convLen] = '\0';
        format = small;
    } else {
        large.assign(m_conv, size_t(m_convLen));
        format = large.c_str();
    }
    snprintfAppend(format, value);
}

// These overloads let the header's templates reach passthroughAs, whose body is defined here, with
// the argument's promoted type unchanged.
void formatter<char>::passthrough(int value) { passthroughAs(Integer, value); }
void formatter<char>::passthrough(unsigned value) { passthroughAs(Integer, value); }
void formatter<char>::passthrough(long value) { passthroughAs(Integer, value); }
void formatter<char>::passthrough(unsigned long value) { passthroughAs(Integer, value); }
void formatter<char>::passthrough(long long value) { passthroughAs(Integer, value); }
void formatter<char>::passthrough(unsigned long long value) { passthroughAs(Integer, value); }
void formatter<char>::passthrough(double value) { passthroughAs(Floating, value); }
void formatter<char>::passthrough(const char* value) { passthroughAs(Pointer, value); }

} // namespace qv::detail
