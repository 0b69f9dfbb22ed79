#pragma once
// Hash and equality for unordered maps keyed by std::string that are looked
// up by std::string_view without making a temporary string:
//   std::unordered_map<std::string, V, qv::string_view_hash, qv::equal_to>
// Keys compare exactly, byte for byte.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

struct string_view_hash
{
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    size_t operator()(const std::string& s) const noexcept { return (*this)(std::string_view(s)); }
    size_t operator()(const char* s) const noexcept { return (*this)(std::string_view(s)); }
};

// Transparent equality (std::equal_to<void>).
using equal_to = std::equal_to<>;

} // namespace qv
