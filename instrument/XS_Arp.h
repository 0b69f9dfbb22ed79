#pragma once
// XS_Arp and XS_Curve: a user arpeggio and a user curve of a Zodover or MODX
// file, each a catalogue entry and the bytes of its data item (XS_DataItem). An
// arpeggio's stored name may carry its category: "%s:%s" with a decimal
// number whose value shifted right by 4 is the position of the category in
// the device table "ARP_CATEGORIES".
#include "core/BufferT.h"
#include "instrument/XS_Entry.h"

#include <string>

class Archive;
class XS_DeviceLookup;

// A catalogue entry and the bytes of its data item, at the content number
// (bank << 16) + slot position: what an arpeggio and a curve have in common.
class XS_DataItem
{
public:
    XS_Entry entry;
    Buffer data;

    std::string info(const std::string& model) const;
    std::string details() const { return std::string(); }

    bool hasData() const;
    // Its entry gives it data that it does not hold: the file did not hold
    // the data where it should. A store writes the entry as it was read and
    // an empty data item, so that the data can still be put back.
    bool dataMissing() const { return data.empty() && entry.volatile_data_size > 0; }
    int contentNumber() const { return entry.content_number; }
    static int BankNumberOf(int content, const std::string& model);
    static int SlotPositionOf(int content, const std::string& model);
    // Name, data size and offset and data emptied; the content number stays.
    void deleteData();

    void toClipboard(const std::string& model, Archive& archive) const;
    void fromClipboard(Archive& archive);

protected:
    // (bank << 16) + index for an index below `slots`, else 0.
    void place(int bank, int index, int slots);
    // The other's entry and data; nothing onto itself.
    void assignItem(const XS_DataItem& other);
};

class XS_Arp : public XS_DataItem
{
public:
    std::string name() const;
    void setName(const std::string& name);
    // The category part's number shifted right by 4; 0 without one.
    int categoryFull() const;
    std::string categoryNameFull(const XS_DeviceLookup* device, const std::string& model) const;
    std::string categorySection(bool full, const std::string& model) const;
    // Whether the stored name begins with a category part (digits before
    // the first ":", or digits only).
    bool hasCategoryPart() const;

    // (bank << 16) + index for an index below 256, else 0.
    void setLocation(int bank, int index, const std::string&) { place(bank, index, 256); }
    void assignFrom(const XS_Arp& other) { assignItem(other); }
};

class XS_Curve : public XS_DataItem
{
public:
    std::string name() const { return entry.content_name; }
    void setName(const std::string& name);

    // (bank << 16) + index for an index below 32, else 0.
    void setLocation(int bank, int index, const std::string&) { place(bank, index, 32); }
    void assignFrom(const XS_Curve& other) { assignItem(other); }
};
