// qv::cache: a memo table. Looking up a missing key inserts it with a
// value-initialised value and returns a reference to the stored value, which
// the caller treats as "not computed yet" while empty and fills in place.
// Entries are never removed. Values live in nodes, so a reference to one
// stays valid while the table grows.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>

namespace qv {

template <typename Key, typename Value, typename Hash = std::hash<Key>, typename Equal = std::equal_to<Key>>
class cache {
public:
    cache() { m_map.max_load_factor(1.0f); }

    Value& operator[](const Key& key) { return m_map[key]; }
    Value& operator[](Key&& key) { return m_map[std::move(key)]; }

    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }

private:
    std::unordered_map<Key, Value, Hash, Equal> m_map;
};

} // namespace qv
