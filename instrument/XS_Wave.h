#pragma once
// XS_Wave: one waveform slot of a Zodover or MODX file: its entries in the
// "EWFM" and "EWIM" chunks and its keybanks. Both entries carry the slot's
// number: (bank << 16) + index + 1.
#include "instrument/XS_Entry.h"
#include "instrument/XS_Keybank.h"

#include <string>

class XS_Wave
{
public:
    XS_Wave() = default;
    explicit XS_Wave(const std::string& name) { setName(name); }
    XS_Wave(const XS_Wave& other);
    XS_Wave& operator=(const XS_Wave&) = delete;

    XS_Entry waveEntry;
    XS_Entry imageEntry;
    XS_DWFIM data;

    // The stored name without a leading "digits:" part, trimmed.
    std::string name() const;
    // Stores the ASCII-folded name in both entries.
    void setName(const std::string& name);

    bool hasData() const;
    int contentNumber() const { return waveEntry.content_number; }
    // Name "", sizes and offsets of both entries 0, keybanks deleted, pitch
    // offset 0.
    void deleteData();
    // Slot number of both entries: (bank << 16) + index + 1 for an index
    // below 1024, else 0.
    void setLocation(int bank, int index, const std::string& model);
    static int BankNumberOf(int content, const std::string& model);
    static int SlotPositionOf(int content, const std::string& model);
    // Both entries and a copy of the other's keybanks.
    void assignFrom(const XS_Wave& other);
};
