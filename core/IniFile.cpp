/*
 * Parses INI text line by line into sections kept in a map by title, and prints single lines of a
 * section back as text. addFile reads a file and hands its content to addString, which keeps a
 * pointer to the section being read and sends each line to its keyed values or its numbered list.
 * Sections stay across calls, so a later text can add sections, replace those of equal title and
 * include lists from an earlier text.
 */
#include "core/IniFile.h"

#include "core/FileAccess.h"

#include <algorithm>
#include <unordered_set>

IniSection::IniSection(const std::string& title_, const std::string& group_)
    : title(title_), group(group_)
{
}

std::string IniSection::stringValue(std::string_view key) const
{
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::string IniSection::intValue(int position) const
{
    if (position < 0 || size_t(position) >= intValues.size())
        return {};
    return intValues[size_t(position)];
}

void IniSection::addInt(int position, std::string_view value)
{
    // With two values in the list, position 5 pads it to five and the value lands at index 5;
    // position 1 pads nothing and the value lands at index 2.
    if (position > 0 && size_t(position) > intValues.size())
        intValues.resize(size_t(position));
    intValues.emplace_back(value);
}

std::string IniSection::printTitle() const
{
    return "[" + title + "]\n";
}

std::string IniSection::printLine(int position) const
{
    if (position < 0 || size_t(position) >= intValues.size())
        return {};
    return "=" + intValues[size_t(position)] + "\n";
}

std::string IniSection::printLine(std::string_view key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return {};
    return it->first + "=" + it->second + "\n";
}

// ---------------------------------------------------------------------------

namespace {

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Decimal digits read in 64 bits, stopping once the value passes `limit`
// (the result is then limit + 1), so long keys cannot overflow.
long long boundedNumber(std::string_view digits, long long limit)
{
    long long value = 0;
    for (char c : digits) {
        // The value is at most `limit` before each step, so with a limit of 65536 the largest
        // result here is 655369.
        value = value * 10 + (c - '0');
        if (value > limit)
            return limit + 1;
    }
    return value;
}

} // namespace

bool IniFile::addString(std::string_view text)
{
    if (text.empty())
        return false;

    IniSection* current = nullptr;
    // Starts empty with each text: a group line does not carry over into the next call.
    std::string group;
    std::unordered_set<std::string> includedHere; // titles included into `current`
    size_t included = 0;
    size_t start = 0;
    // A text ending in a line break gives one more, empty line, which is skipped; after the last
    // line `start` is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        if (line.size() < 2)
            continue;
        if (line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;

        switch (line.front()) {
        case '[': {
            std::string_view title = line.substr(1);
            const size_t close = title.find(']');
            if (close != std::string_view::npos)
                title = title.substr(0, close);
            auto section = std::make_unique<IniSection>(std::string(title), group);
            // Taken before the move below. The section lives on the heap, so the pointer stays
            // good when the map rehashes.
            current = section.get();
            includedHere.clear();
            sections.insert_or_assign(std::string(title), std::move(section));
            continue;
        }
        case ';':
            continue;
        case '.':
            group.assign(line.substr(1));
            continue;
        default:
            break;
        }
        if (!current)
            continue;

        // A line without '=' serves as both: "abc" is stored as "abc" under the key "abc".
        std::string_view key = line, value = line;
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            key = line.substr(0, eq);
            value = line.substr(eq + 1);
        }

        if (key.empty()) {
            current->intValues.emplace_back(value);
        } else if (allDigits(key)) {
            const long long position = boundedNumber(key, max_position);
            // A key of 70000 comes back as 65537 and is dropped, so the cast to int stays in
            // range.
            if (position <= max_position)
                current->addInt(int(position), value);
        } else if (key == "_include") {
            // Each section is included at most once into the section being
            // read (itself too), and includes stop adding once a list holds
            // max_position + 1 values or the text has added max_included in
            // all: a few lines must not expand into gigabytes.
            const auto it = sections.find(value);
            if (it != sections.end() && includedHere.insert(it->first).second) {
                const qv::vector<std::string>& from = it->second->intValues;
                // The inner min keeps the unsigned subtraction from wrapping, since "=value" lines
                // can grow the list past the bound. With 65000 values and nothing included yet,
                // room is 537.
                const size_t room = std::min(size_t(max_position) + 1 - std::min(current->intValues.size(),
                                                                                  size_t(max_position) + 1),
                                             size_t(max_included) - included);
                const size_t n = std::min(from.size(), room);
                // Copied first because a section may include itself: inserting a vector's own
                // elements into it is not allowed.
                const qv::vector<std::string> snapshot(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
                current->intValues.insert(current->intValues.end(), snapshot.begin(), snapshot.end());
                included += n;
            }
        } else {
            if (key == "Total") {
                std::string_view digits = value;
                const bool negative = !digits.empty() && digits.front() == '-';
                if (negative)
                    digits.remove_prefix(1);
                const long long total = allDigits(digits) ? boundedNumber(digits, max_position) : 0;
                // Only reserves memory, the list's size is unchanged; a negative or non-numeric
                // total reserves nothing.
                if (!negative && total <= max_position && size_t(total) > current->intValues.capacity())
                    current->intValues.reserve(size_t(total));
            }
            // try_emplace leaves an existing key alone, so the first value wins.
            current->values.try_emplace(std::string(key), value);
        }
    }
    return true;
}

bool IniFile::addFile(const std::string& path)
{
    return addString(qv::file_to_string(path));
}

qv::vector<std::string> IniFile::getSectionNames(const std::string& group) const
{
    qv::vector<std::string> names;
    for (const auto& [title, section] : sections)
        if (section->group == group)
            names.push_back(title);
    return names;
}
