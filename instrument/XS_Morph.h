#pragma once
// XS_Morph: the smart-morph data of one performance slot: two catalogue
// entries (of the "ESOM" and "ESPG" chunks) and two byte buffers (their
// "DSOM" and "DSPG" data items). Both entries carry the content number of
// the performance slot the data belongs to.
#include "core/BufferT.h"
#include "instrument/XS_Entry.h"
#include "midi/MidiMessage.h"

#include <string>

class Archive;

class XS_Morph
{
public:
    XS_Entry entry;
    XS_Entry entry2;
    Buffer data;
    Buffer data2;

    bool hasData() const;
    // An entry gives its buffer data that the buffer does not hold: the file
    // did not hold the data where it should. A store writes the entry as it
    // was read and an empty data item, so that the data can still be put
    // back.
    bool dataMissing() const { return data.empty() && entry.volatile_data_size > 0; }
    bool data2Missing() const { return data2.empty() && entry2.volatile_data_size > 0; }
    int contentNumber() const { return entry.content_number; }
    // Sizes and offsets of both entries 0, both buffers emptied; the content
    // numbers stay.
    void deleteData();

    // The performance slot: its Patch, bank number and position.
    Patch perf(const std::string& model) const;
    int bank(const std::string& model) const;
    int index(const std::string& model) const;
    void setPerf(Patch patch, const std::string& model);
    void setId(int content);
    void setLocation(int bank, int position, const std::string& model);

    static int BankNumberOf(int content, const std::string& model);
    static int SlotPositionOf(int content, const std::string& model);
    // Both entries and both buffers of another item.
    void assignFrom(const XS_Morph& other);

    void toClipboard(const std::string& model, Archive& archive) const;
    void fromClipboard(Archive& archive);
};
