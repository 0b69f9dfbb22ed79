#pragma once
// qv::strong_type: a number with a tag, so that a frequency, a MIDI value or
// an amount of money cannot be passed where another kind is expected. It
// holds one value, is copied and passed by value like the plain number, and
// the number is read back with get().

// The tags in use.
struct qv__strong_Frequency; // hertz
struct qv__strong_MidiValue; // 0 to 1, negative for no value
struct qv__strong_Currency;  // an amount of money

namespace qv {

template <class T, class Tag>
class strong_type
{
public:
    using value_type = T;

    constexpr strong_type() = default;
    constexpr explicit strong_type(T v) : m_value(v) {}

    constexpr T get() const { return m_value; }
    constexpr bool operator==(const strong_type&) const = default;

private:
    T m_value{};
};

} // namespace qv
