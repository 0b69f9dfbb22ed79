#pragma once
// DeviceTable: one named value table of the device description (category
// names, lists of user items, display texts of parameter values), whose names
// the user may override in a small file of their own.
//
// A table whose name is empty or holds "|" is inline: the name itself lists
// the entries (values 0, 1, 2 ...), and no section or user file is read.
// Otherwise the entries come from the description section of that name (key
// "Size": bytes per value; "Hex": hexadecimal values) and the user file
// "<table>.ini" in the device folder replaces their names by position.
#include "core/Vector.h"
#include "midi/MidiClient.h"
#include "midi/TableData.h"

#include <string>

class DeviceTable : public MidiDeviceClient, public qv::vector<TableData>
{
public:
    DeviceTable(MidiDevice* device, const std::string& name);
    ~DeviceTable() override;

    // The entries of the description (or of the inline name).
    void loadValues();
    // Each non-empty name of the user file replaces the name of the entry at
    // its position; values and parents stay. Nothing for an inline table.
    void loadUserFile();
    // Both loads again.
    void sync();

    // The position of the first entry named exactly `text`; -1 when none.
    int indexOf(const std::string& text) const;

    // Writes the entry names to the user file, replacing it as a whole only
    // when every byte was written; false when it could not be written.
    bool storeUserData() const;
    // Removes the user file and loads the table again; false when the file
    // is still there.
    bool deleteUserData();

    std::string name;
    // Bytes of one value ("Size"; 1 when missing or below 2).
    int valueSize = 1;
    bool inlineList = false;
};
