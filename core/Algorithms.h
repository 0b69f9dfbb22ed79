// Sequence algorithms over the framework's containers: moving a selection to
// a drop position, deleting a selection, dropping redundant separators, the
// common prefix of names, and a few one-line helpers.
#pragma once

#include "core/Vector.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

namespace qv {

// Moves the block [first, last) so that it starts at `pos` when `pos` lies
// before it, or ends at `pos` when `pos` lies after it; otherwise nothing.
template <typename Iterator>
void slide(Iterator first, Iterator last, Iterator pos)
{
    if (first == last)
        return;
    if (last < pos)
        std::rotate(first, last, pos);
    else if (pos < first)
        std::rotate(pos, first, last);
}

// Moves the elements at `indices` (distinct, valid) to the drop position
// `target` (0 .. size) as one block in their old order; the others keep their
// order. On return `target` is the position of the block's first element.
template <typename Container>
void reorganize(Container& items, int& target, vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    int counter = 0;
    for (int index : indices) {
        if (index >= target) {
            auto it = items.begin() + index;
            slide(it, it + 1, items.begin() + (target + counter));
            ++counter;
        }
    }
    std::reverse(indices.begin(), indices.end());
    int shift = 0;
    for (int index : indices) {
        if (index < target) {
            auto it = items.begin() + index;
            slide(it, it + 1, items.begin() + (target + shift));
            --shift;
        }
    }
    target += shift;
}

// Erases the elements at `indices` (distinct, valid), highest first; a
// qv::ptr_vector also deletes their objects.
template <typename Container>
void remove_items(Container& items, vector<int> indices)
{
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    for (int index : indices)
        items.erase(items.begin() + index);
}

// Positions (highest first) whose deletion leaves no two neighbouring
// elements equal to `x` and, with `trim`, none at either end.
template <typename Container, typename Value>
vector<int> find_duplicate_positions(const Container& values, const Value& x, bool trim)
{
    vector<int> result;
    int runStart = -1;
    int position = 0;
    for (const auto& value : values) {
        if (value == x) {
            if (runStart < 0)
                runStart = position;
            else
                result.push_back(position);
        } else {
            runStart = -1;
        }
        ++position;
    }
    if (trim && position > 0) {
        if (*std::begin(values) == x)
            result.push_back(0);
        if (runStart > 0)
            result.push_back(runStart);
    }
    std::sort(result.begin(), result.end(), std::greater<int>());
    return result;
}

// The longest byte-wise prefix shared by all texts; the texts are left sorted.
inline std::string common_prefix(vector<std::string>&& texts)
{
    if (texts.empty())
        return {};
    std::sort(texts.begin(), texts.end());
    const std::string& first = texts.front();
    const std::string& last = texts.back();
    const auto n = std::min(first.size(), last.size());
    size_t i = 0;
    while (i < n && first[i] == last[i])
        ++i;
    return first.substr(0, i);
}

// Inserts `n` value-initialised elements before the first element.
template <typename Container>
void push_front(Container& items, typename Container::difference_type n)
{
    if (n <= 0)
        return;
    items.resize(items.size() + size_t(n));
    std::rotate(items.begin(), items.end() - n, items.end());
}

// Whether two sets sorted by the same ordering share an element.
template <typename SetA, typename SetB>
bool intersect(const SetA& a, const SetB& b)
{
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() && ib != b.end()) {
        if (*ia < *ib)
            ++ia;
        else if (*ib < *ia)
            ++ib;
        else
            return true;
    }
    return false;
}

// Whether `value` equals one of the candidates (compared left to right).
template <typename T, typename... U>
bool is_in(const T& value, const U&... candidates)
{
    return ((value == candidates) || ...);
}

// Assigns `value` to `variable`; true when it differs from the old value.
// `value` must not be `variable` itself.
template <typename T>
bool changed(T& variable, const T& value)
{
    T old = std::move(variable);
    variable = value;
    return !(old == variable);
}

// Replaces each object with a default-constructed value of its type.
template <typename... T>
void init(T&... objects)
{
    ((objects = T()), ...);
}

// Sets every element to a default-constructed value; the size stays.
template <typename Container>
void init_elements(Container&& items)
{
    for (auto& item : items)
        item = std::remove_cvref_t<decltype(item)>();
}

template <typename Container, typename Compare>
void stable_sort(Container& items, Compare compare)
{
    std::stable_sort(items.begin(), items.end(), compare);
}

} // namespace qv
