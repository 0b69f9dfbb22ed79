/*
 * Checks how QvDebug turns values into text, when that text reaches the log and which types it
 * refuses to write. A capturing sink stands in for the system log. Because a stream writes only
 * when its last handle is destroyed, the capture has to exist before the streams and outlive them.
 * qv::sprintf produces the same texts for its arguments but must leave the log untouched.
 */
#include "core/Formatter.h"
#include "core/QvDebug.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Patch {
    int value = 0;
    std::string toString() const
    {
        // Three packed bytes, the lowest shown counting from 1: 0x3F0000 gives 63, 0 and 0 + 1, so
        // "063/000:001".
        return qv::sprintf("%03d/%03d:%03d", (value >> 16) & 0xFF, (value >> 8) & 0xFF, (value & 0xFF) + 1);
    }
};

struct Secret {
    std::string toString() const { return "plain secret"; }
};

enum class Kind { A = 4 };

} // namespace

// A specialisation has to stand in the template's own namespace and before its first use for
// Secret, hence the gap between the two unnamed namespaces.
template <>
struct qv::is_secret<Secret> : std::true_type {};

namespace {

// Collects what reaches the system log for the lifetime of the object.
class CaptureLog {
public:
    CaptureLog()
    {
        // The sink points to this object, so the destructor puts the previous one back before the
        // members are destroyed.
        m_previous = setDebugLogSink([this](std::string_view text) {
            std::lock_guard lock(m_mutex);
            m_entries.emplace_back(text);
        });
    }
    ~CaptureLog() { setDebugLogSink(m_previous); }
    // Returns a copy made under the lock, so callers can read it while logging goes on.
    std::vector<std::string> entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
    DebugLogSink m_previous;
};

std::string textOf(const QvDebug& d) { return d.text(); }

TEST(QvDebugTest, WritersByType)
{
    CaptureLog log;
    {
        QvDebug d;
        EXPECT_EQ(textOf(d << (unsigned char)10 << (unsigned char)255), "0x0A0xFF");
    }
    {
        QvDebug d;
        EXPECT_EQ(textOf(d << 5 << -7), "5-7");
    }
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Bytes and shorts print as padded hexadecimal, wider integers as decimal. A positive double
    // has a blank where a negative one has its sign. The four-number array has no dot between its
    // second and third number: {1, 5, 0, 2} gives "1.50.2".
    const Case cases[] = {
        {textOf(QvDebug() << (unsigned short)255), "0x00FF"},
        {textOf(QvDebug() << (unsigned short)0xBEEF), "0xBEEF"},
        {textOf(QvDebug() << 4294967295u), "4294967295"},
        {textOf(QvDebug() << -5L), "-5"},
        {textOf(QvDebug() << (-9223372036854775807LL - 1)), "-9223372036854775808"},
        {textOf(QvDebug() << 'x'), "x"},
        {textOf(QvDebug() << 3.14159265), " 3.14159"},
        {textOf(QvDebug() << -123.5), "-123.50000"},
        {textOf(QvDebug() << std::array<int, 4>{1, 5, 0, 2}), "1.50.2"},
        {textOf(QvDebug() << Patch{0x3F0000}), "063/000:001"},
        {textOf(QvDebug() << Kind::A), "4"},
        {textOf(QvDebug() << std::string("str") << " lit"), "str lit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    // Every stream above held text, so each wrote one entry.
    EXPECT_EQ(log.entries().size(), 2u + std::size(cases));
}

TEST(QvDebugTest, LastHandleWritesOneEntry)
{
    CaptureLog log;
    {
        // A stream that never received text leaves no entry, not even an empty line.
        QvDebug d;
    }
    EXPECT_TRUE(log.entries().empty());
    {
        QvDebug d;
        // Copies share one text, so what either handle writes shows in both, in the order of
        // writing.
        QvDebug copy = d;
        d << 'a' << 'b';
        copy << 'c';
        EXPECT_EQ(copy.text(), "abc");
        EXPECT_EQ(d.text(), "abc");
        {
            // Destroying this handle logs nothing, since two others still hold the text.
            QvDebug third = copy;
        }
        EXPECT_TRUE(log.entries().empty());
    }
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "abc\n");
}

TEST(QvDebugTest, FormatterStreamsNeverLog)
{
    CaptureLog log;
    EXPECT_EQ(qv::sprintf("%s %s %s %s", 5, 2.5, Patch{1}, std::array<int, 4>{2, 0, 1, 0}),
              "5  2.50000 000/000:002 2.01.0");
    EXPECT_TRUE(log.entries().empty());
}

TEST(QvDebugTest, SecretTypesHaveNoGenericWriter)
{
    static_assert(qv::detail::has_to_string<Secret>);
    // The secret mark wins over an existing toString, so a formatted Secret leaves its place
    // empty.
    static_assert(!qv::detail::debug_writable<Secret>);
    static_assert(qv::detail::debug_writable<Patch>);
    CaptureLog log;
    EXPECT_EQ(qv::sprintf("<%s>", Secret{}), "<>");
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
