// qv::vector: a thin wrapper over a sequence (std::vector by default, an
// absl::InlinedVector where a small inline buffer is wanted) that adds chained
// appends; classes derive from it to be a list of their elements.
// qv::ptr_vector: a list of pointers that owns and deletes the objects.
#pragma once

#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

// Forwards a sequence interface to one container member, m_items, and adds chained appends. A
// second class keeps raw pointers in such a list and deletes the objects behind them when elements
// are erased or the list is destroyed. Both hold their whole state in that single member, and
// container() exposes it for work the wrapper does not offer. Iterators and references stay valid
// just as long as the underlying container keeps them. The first class has no virtual destructor,
// so a derived list must be destroyed through its own type.
template <typename T, typename Container = std::vector<T>>
class vector {
public:
    using container_type = Container;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = typename Container::reference;
    using const_reference = typename Container::const_reference;
    using pointer = typename Container::pointer;
    using const_pointer = typename Container::const_pointer;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;

    vector() = default;
    // `count` value-initialised elements; a negative count is a length error.
    template <std::integral N>
    explicit vector(N count) : m_items(checkedCount(count))
    {
    }
    // With parentheses, vector<int>(3, 7) comes here and holds 7, 7, 7, because the iterator
    // constructor below refuses integral types. With braces, {3, 7} picks the initializer list and
    // holds the two elements 3 and 7.
    vector(size_type count, const T& value) : m_items(count, value) {}
    vector(std::initializer_list<T> items) : m_items(items) {}
    template <typename InputIt>
        requires(!std::is_integral_v<InputIt>)
    vector(InputIt first, InputIt last) : m_items(first, last)
    {
    }
    explicit vector(const Container& items) : m_items(items) {}
    explicit vector(Container&& items) : m_items(std::move(items)) {}

    // Appends and returns the vector, so appends chain.
    vector& operator<<(T&& value)
    {
        m_items.push_back(std::move(value));
        return *this;
    }
    vector& operator<<(const T& value)
    {
        m_items.push_back(value);
        return *this;
    }

    Container& container() { return m_items; }
    const Container& container() const { return m_items; }

    // No bounds check here or in front(), back() and pop_back(): the element must exist, otherwise
    // the behaviour is undefined. at() checks and throws std::out_of_range.
    reference operator[](size_type i) { return m_items[i]; }
    const_reference operator[](size_type i) const { return m_items[i]; }
    reference at(size_type i) { return m_items.at(i); }
    const_reference at(size_type i) const { return m_items.at(i); }
    reference front() { return m_items.front(); }
    const_reference front() const { return m_items.front(); }
    reference back() { return m_items.back(); }
    const_reference back() const { return m_items.back(); }
    pointer data() { return m_items.data(); }
    const_pointer data() const { return m_items.data(); }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    const_iterator cbegin() const { return m_items.cbegin(); }
    const_iterator cend() const { return m_items.cend(); }
    reverse_iterator rbegin() { return m_items.rbegin(); }
    reverse_iterator rend() { return m_items.rend(); }
    const_reverse_iterator rbegin() const { return m_items.rbegin(); }
    const_reverse_iterator rend() const { return m_items.rend(); }

    bool empty() const { return m_items.empty(); }
    size_type size() const { return m_items.size(); }
    size_type capacity() const { return m_items.capacity(); }
    void reserve(size_type n) { m_items.reserve(n); }
    void resize(size_type n) { m_items.resize(n); }
    void resize(size_type n, const T& value) { m_items.resize(n, value); }
    void clear() { m_items.clear(); }
    void shrink_to_fit() { m_items.shrink_to_fit(); }

    void push_back(const T& value) { m_items.push_back(value); }
    void push_back(T&& value) { m_items.push_back(std::move(value)); }
    // Builds the element in place from the constructor arguments. The returned reference dangles
    // once a later append moves the storage.
    template <typename... A>
    reference emplace_back(A&&... args)
    {
        return m_items.emplace_back(std::forward<A>(args)...);
    }
    void pop_back() { m_items.pop_back(); }
    iterator insert(const_iterator pos, const T& value) { return m_items.insert(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return m_items.insert(pos, std::move(value)); }
    iterator insert(const_iterator pos, size_type count, const T& value) { return m_items.insert(pos, count, value); }
    // The constraint keeps insert(pos, 2, 5) on a vector<int> away from this template: two int
    // arguments would match it exactly, while the count overload needs a conversion.
    template <typename InputIt>
        requires(!std::is_integral_v<InputIt>)
    iterator insert(const_iterator pos, InputIt first, InputIt last)
    {
        return m_items.insert(pos, first, last);
    }
    template <typename... A>
    iterator emplace(const_iterator pos, A&&... args)
    {
        return m_items.emplace(pos, std::forward<A>(args)...);
    }
    iterator erase(const_iterator pos) { return m_items.erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return m_items.erase(first, last); }
    void swap(vector& other) noexcept { m_items.swap(other.m_items); }

    friend bool operator==(const vector& a, const vector& b) { return a.m_items == b.m_items; }

private:
    template <std::integral N>
    static size_type checkedCount(N count)
    {
        // The sign test runs before the conversion, since -1 as a size_type would be the largest
        // value it can hold. For unsigned types the test is dropped at compile time.
        if constexpr (std::is_signed_v<N>)
            if (count < 0)
                throw std::length_error("qv::vector: negative count");
        return size_type(count);
    }

    Container m_items;
};

// The inline flavour: up to 16 elements without a heap block.
template <typename T>
using inline_vector = vector<T, absl::InlinedVector<T, 16>>;

// Declared ahead of ptr_vector so that deleteItems can name it; core/Algorithms.h is included only
// at the end, once both class templates are defined. The indices come by value, so the caller's
// list stays unchanged.
template <typename Container>
void remove_items(Container& items, vector<int> indices);

// A list of pointers that owns the objects it points to. Erasing an element,
// deleteAll, deleteItems and the destructor delete the objects. It is not
// copyable; taking an object out without deleting it goes through container().
template <typename T, typename Base = vector<T*>>
class ptr_vector {
public:
    using base_type = Base;
    using value_type = T*;
    using size_type = typename Base::size_type;
    using difference_type = typename Base::difference_type;
    using iterator = typename Base::iterator;
    using const_iterator = typename Base::const_iterator;
    using reverse_iterator = typename Base::reverse_iterator;
    using const_reverse_iterator = typename Base::const_reverse_iterator;
    using reference = T*&;
    using const_reference = T* const&;

    ptr_vector() = default;
    // Two lists holding the same pointers would each delete the objects, so ownership can only
    // move.
    ptr_vector(const ptr_vector&) = delete;
    ptr_vector& operator=(const ptr_vector&) = delete;
    // The explicit clear matters: a moved-from absl::InlinedVector makes no promise to be empty,
    // and the destructor of `other` would then delete objects that now belong here.
    ptr_vector(ptr_vector&& other) noexcept : m_items(std::move(other.m_items)) { other.m_items.clear(); }
    ptr_vector& operator=(ptr_vector&& other) noexcept
    {
        // Moving a list onto itself must skip deleteAll, which would destroy the very objects to
        // be kept.
        if (this != &other) {
            deleteAll();
            m_items = std::move(other.m_items);
            other.m_items.clear();
        }
        return *this;
    }
    ~ptr_vector() { deleteAll(); }

    // Deletes every object in list order, then empties the list.
    void deleteAll()
    {
        // Null entries are harmless to delete. The list still holds the deleted pointers until the
        // clear below, so a destructor of T must not look into this list.
        for (T* item : m_items)
            delete item;
        m_items.clear();
    }
    // Deletes and removes the elements at the given (distinct, valid) positions.
    void deleteItems(const vector<int>& indices) { remove_items(*this, indices); }

    // Takes ownership of `item`.
    ptr_vector& operator<<(T* item)
    {
        m_items.push_back(item);
        return *this;
    }
    // Ownership passes to the list, as with operator<< and insert. An object must sit in one list
    // and at one position only, or it would be deleted twice.
    void push_back(T* item) { m_items.push_back(item); }
    iterator insert(const_iterator pos, T* item) { return m_items.insert(pos, item); }

    iterator erase(const_iterator pos)
    {
        // The object goes while its slot still holds the pointer; after the erase that slot
        // belongs to the next element. `pos` must not be end().
        delete *pos;
        return m_items.erase(pos);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        for (auto it = first; it != last; ++it)
            delete *it;
        return m_items.erase(first, last);
    }

    // The underlying list of pointers; changes through it do not delete.
    Base& container() { return m_items; }
    const Base& container() const { return m_items; }

    // Assigning through this reference replaces the pointer without deleting the old object, so
    // the caller has to deal with that one first.
    T*& operator[](size_type i) { return m_items[i]; }
    T* operator[](size_type i) const { return m_items[i]; }
    T*& at(size_type i) { return m_items.at(i); }
    T* at(size_type i) const { return m_items.at(i); }
    T*& front() { return m_items.front(); }
    T* front() const { return m_items.front(); }
    T*& back() { return m_items.back(); }
    T* back() const { return m_items.back(); }

    // Iterators run over the pointers themselves, so one more dereference reaches the object.
    // Reordering through them is fine as long as each pointer stays in the list once.
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    reverse_iterator rbegin() { return m_items.rbegin(); }
    reverse_iterator rend() { return m_items.rend(); }
    const_reverse_iterator rbegin() const { return m_items.rbegin(); }
    const_reverse_iterator rend() const { return m_items.rend(); }

    bool empty() const { return m_items.empty(); }
    size_type size() const { return m_items.size(); }
    void reserve(size_type n) { m_items.reserve(n); }

private:
    Base m_items;
};

} // namespace qv

#include "core/Algorithms.h"
