#pragma once
// The banks of a Zodover file's items. XS_Slots<T>: the items of one bank in
// slot order. XS_Bank<T>: one bank of items of one kind, with its bank number
// (1 user, 2.. library slots). XS_Patches<T>: all banks of one kind, in the
// order they were created. Banks own their items and the list owns its banks.
//
// T is one of XS_Perf, XS_Wave, XS_Morph, XS_Arp, XS_Curve, XS_Live and
// offers: a blank and a copy constructor, contentNumber(), hasData(),
// assignFrom(other), deleteData(), setLocation(bank, position, model) and the
// statics BankNumberOf(content, model) (the bank a new item of that content
// number joins) and SlotPositionOf(content, model) (the slot that content
// number names).
#include "core/Vector.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

// Every slot of a bank is an item. A bank laid out with blank slots
// (layBlank) makes the item of a blank slot the first time the slot is asked
// for: by index, through an iterator or through container(). Until then the
// slot holds no data, so that the passes that only look at items with data
// (XS_Bank::filled, the bank queries below) go by it without making it, and
// loading or showing a file costs what the file holds rather than the
// thousands of slots of its banks.
template <class T>
class XS_Slots
{
    template <bool Const>
    class Iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, T* const*, T**>;
        using reference = std::conditional_t<Const, T* const&, T*&>;

        Iterator() = default;
        Iterator(const XS_Slots* slots, size_t index) : m_slots(slots), m_index(index) {}
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false>& other) : m_slots(other.m_slots), m_index(other.m_index)
        {
        }

        reference operator*() const { return m_slots->slot(m_index); }
        reference operator[](difference_type n) const { return m_slots->slot(m_index + size_t(n)); }
        Iterator& operator++() { ++m_index; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++m_index; return old; }
        Iterator& operator--() { --m_index; return *this; }
        Iterator operator--(int) { Iterator old = *this; --m_index; return old; }
        Iterator& operator+=(difference_type n) { m_index += size_t(n); return *this; }
        Iterator& operator-=(difference_type n) { m_index -= size_t(n); return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return difference_type(a.m_index) - difference_type(b.m_index);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_index <=> b.m_index; }

    private:
        friend class Iterator<!Const>;
        const XS_Slots* m_slots = nullptr;
        size_t m_index = 0;
    };

public:
    using value_type = T*;
    using size_type = size_t;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    XS_Slots() = default;
    XS_Slots(const XS_Slots&) = delete;
    XS_Slots& operator=(const XS_Slots&) = delete;
    ~XS_Slots() { deleteAll(); }

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    // The slot's item, made when the slot is blank.
    // A const reader takes the item as made, by whichever thread made it.
    T*& operator[](size_t i) { return slot(i); }
    T* operator[](size_t i) const { return madeSlot(i); }
    T*& front() { return slot(0); }
    T* front() const { return madeSlot(0); }
    T*& back() { return slot(size() - 1); }
    T* back() const { return madeSlot(size() - 1); }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The list of every slot's item, all made; changes through it do not
    // delete.
    std::vector<T*>& container()
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            slot(i);
        return m_items;
    }

    // The slot's item when it has been made; null for a blank slot that has
    // not been asked for (it holds no data).
    T* made(size_t i) const { return std::atomic_ref<T*>(m_items[i]).load(std::memory_order_acquire); }

    // Takes ownership of the item as the next slot.
    void push_back(T* item) { m_items.push_back(item); }
    void reserve(size_t n) { m_items.reserve(n); }

    // Deletes every item, then empties the list.
    void deleteAll()
    {
        for (T* item : m_items)
            delete item;
        m_items.clear();
        m_blank = {};
    }

    // Appends `count` blank slots for positions size() on of bank `bank`:
    // each made as T's blank item placed there by setLocation (bank, its
    // position, model).
    void layBlank(size_t count, int bank, const std::string& model)
    {
        m_blank.bank = bank;
        m_blank.model = model;
        m_items.resize(m_items.size() + count, nullptr);
    }

    // Empties every made item (deleteData); the blank slots made from now on
    // are emptied the same way, until the slots are laid out again.
    void deleteData()
    {
        for (T* item : m_items)
            if (item)
                item->deleteData();
        m_blank.emptied = true;
    }
    // Whether a blank slot is made emptied (after deleteData), and the
    // undoing of it once every item has been put back.
    bool blanksEmptied() const { return m_blank.emptied; }
    void keepBlanksAsMade() { m_blank.emptied = false; }

private:
    T* madeSlot(size_t i) const
    {
        slot(i);
        return made(i);
    }

    T*& slot(size_t i) const
    {
        T*& item = m_items[i];
        std::atomic_ref<T*> shared(item);
        if (!shared.load(std::memory_order_acquire)) {
            // One thread makes the item; another asking at once waits for
            // it and takes it as made.
            std::lock_guard<std::mutex> lock(m_making);
            if (!shared.load(std::memory_order_acquire)) {
                auto blank = std::make_unique<T>();
                blank->setLocation(m_blank.bank, static_cast<int>(i), m_blank.model);
                if (m_blank.emptied)
                    blank->deleteData();
                shared.store(blank.release(), std::memory_order_release);
            }
        }
        return item;
    }

    struct Blank
    {
        int bank = 0;
        std::string model;
        bool emptied = false;
    };
    // Null for a blank slot not made yet. Made on first use, from const
    // users too, and atomically: a window may still paint the document's
    // lists while a worker saves it, and both may ask for the same slot.
    mutable std::vector<T*> m_items;
    Blank m_blank;
    mutable std::mutex m_making;
};

template <class T>
class XS_Bank
{
    // The items of the bank that hold data, in slot order; blank slots are
    // passed over without being made.
    class Filled
    {
    public:
        class Iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = T*;
            using difference_type = std::ptrdiff_t;
            using pointer = T**;
            using reference = T*;

            Iterator(const XS_Slots<T>* slots, size_t index) : m_slots(slots), m_index(index) { skip(); }
            T* operator*() const { return m_slots->made(m_index); }
            Iterator& operator++()
            {
                ++m_index;
                skip();
                return *this;
            }
            friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }

        private:
            void skip()
            {
                while (m_index < m_slots->size()) {
                    const T* item = m_slots->made(m_index);
                    if (item && item->hasData())
                        break;
                    ++m_index;
                }
            }
            const XS_Slots<T>* m_slots;
            size_t m_index;
        };

        explicit Filled(const XS_Slots<T>& slots) : m_slots(slots) {}
        Iterator begin() const { return {&m_slots, 0}; }
        Iterator end() const { return {&m_slots, m_slots.size()}; }

    private:
        const XS_Slots<T>& m_slots;
    };

public:
    explicit XS_Bank(int number = 0) : bank(number) {}
    XS_Bank(const XS_Bank&) = delete;
    XS_Bank& operator=(const XS_Bank&) = delete;

    XS_Slots<T> items;
    int bank;

    // The items that hold data, in slot order.
    Filled filled() const { return Filled(items); }

    int nonEmptyCount() const
    {
        int n = 0;
        for ([[maybe_unused]] const T* item : filled())
            ++n;
        return n;
    }
    // The item at a slot position, or none.
    T* at(long long position) const
    {
        return position >= 0 && position < static_cast<long long>(items.size()) ? items[size_t(position)] : nullptr;
    }
};

template <class T>
class XS_Patches : public qv::ptr_vector<XS_Bank<T>>
{
    using Base = qv::ptr_vector<XS_Bank<T>>;

public:
    XS_Patches() = default;

    // The bank with that number, or none.
    XS_Bank<T>* findBank(int bank) const
    {
        for (XS_Bank<T>* b : *this)
            if (b->bank == bank)
                return b;
        return nullptr;
    }

    // The bank with that number; a new empty one is appended when there is
    // none.
    XS_Bank<T>* createBank(int bank)
    {
        if (XS_Bank<T>* b = findBank(bank))
            return b;
        auto b = std::make_unique<XS_Bank<T>>(bank);
        Base::push_back(b.get());
        return b.release();
    }

    // Lays out `count` blank slots at the end of the bank with that number
    // (created when there is none), for the positions from its size on.
    void layBlankSlots(int bank, size_t count, const std::string& model)
    {
        createBank(bank)->items.layBlank(count, bank, model);
    }

    // The item holding that content number, or none. The slot the number
    // names is looked at first; then every made item of every bank in order
    // (a blank slot not made yet holds the number of its own position, which
    // the first look covers).
    T* findPatch(int content, const std::string& model) const
    {
        if (XS_Bank<T>* b = findBank(T::BankNumberOf(content, model)))
            if (T* item = b->at(T::SlotPositionOf(content, model)); item && item->contentNumber() == content)
                return item;
        for (XS_Bank<T>* b : *this)
            for (size_t i = 0; i < b->items.size(); ++i)
                if (T* item = b->items.made(i); item && item->contentNumber() == content)
                    return item;
        return nullptr;
    }

    // Stores a copy of the item in the slot of its content number: an item
    // already there takes its contents; otherwise the copy joins the end of
    // its bank (a bank numbered 0 for a content number that names no valid
    // bank). False when memory runs out; an item being overwritten is then
    // left empty.
    bool addPatch(const T& item, const std::string& model)
    {
        T* existing = nullptr;
        try {
            existing = findPatch(item.contentNumber(), model);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (existing) {
            try {
                existing->assignFrom(item);
            } catch (const std::bad_alloc&) {
                existing->deleteData();
                return false;
            }
            return true;
        }
        return appendPatch(item, model);
    }

    // Appends a copy of the item to the bank of its content number without
    // looking for the number first.
    bool appendPatch(const T& item, const std::string& model)
    {
        try {
            auto copy = std::make_unique<T>(item);
            XS_Bank<T>* b = createBank(T::BankNumberOf(item.contentNumber(), model));
            b->items.push_back(copy.get());
            copy.release();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The i-th non-empty item over the banks in order, from 0; none when
    // there are not that many.
    T* getByIndex(int i) const
    {
        if (i < 0)
            return nullptr;
        for (XS_Bank<T>* b : *this)
            for (T* item : b->filled())
                if (i-- == 0)
                    return item;
        return nullptr;
    }

    int nonEmptyCount() const
    {
        int n = 0;
        for (XS_Bank<T>* b : *this)
            n += b->nonEmptyCount();
        return n;
    }

    // Empties every item of every bank; the slots stay.
    void deleteData()
    {
        for (XS_Bank<T>* b : *this)
            b->items.deleteData();
    }
};
