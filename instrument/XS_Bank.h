#pragma once
// The banks of a Zodover file's items. XS_Bank<T>: one bank of items of one
// kind in slot order, with its bank number (1 user, 2.. library slots).
// XS_Patches<T>: all banks of one kind, in the order they were created.
// Banks own their items and the list owns its banks.
//
// T is one of XS_Perf, XS_Wave, XS_Morph, XS_Arp, XS_Curve, XS_Live and
// offers: a blank and a copy constructor, contentNumber(), hasData(),
// assignFrom(other), deleteData(), and the statics BankNumberOf(content,
// model) (the bank a new item of that content number joins) and
// SlotPositionOf(content, model) (the slot that content number names).
#include "core/Vector.h"

#include <memory>
#include <new>
#include <string>

template <class T>
class XS_Bank
{
public:
    explicit XS_Bank(int number = 0) : bank(number) {}
    XS_Bank(const XS_Bank&) = delete;
    XS_Bank& operator=(const XS_Bank&) = delete;

    qv::ptr_vector<T> items;
    int bank;

    int nonEmptyCount() const
    {
        int n = 0;
        for (const T* item : items)
            n += item->hasData() ? 1 : 0;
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

    // The item holding that content number, or none. The slot the number
    // names is looked at first; then every bank in order.
    T* findPatch(int content, const std::string& model) const
    {
        if (XS_Bank<T>* b = findBank(T::BankNumberOf(content, model)))
            if (T* item = b->at(T::SlotPositionOf(content, model)); item && item->contentNumber() == content)
                return item;
        for (XS_Bank<T>* b : *this)
            for (T* item : b->items)
                if (item->contentNumber() == content)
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
        if (T* existing = findPatch(item.contentNumber(), model)) {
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
    // looking for the number first (blank slots being laid out).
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
            for (T* item : b->items)
                if (item->hasData() && i-- == 0)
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
            for (T* item : b->items)
                item->deleteData();
    }
};
