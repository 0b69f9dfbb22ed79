#pragma once
// XS_DeviceLookup: what the instrument file model asks of the instrument's
// device description - the texts of named value tables ("CATEGORIES",
// "CATEGORIES_FULL", "ARP_CATEGORIES", ...) and the program names of the
// device's banks. The device implements it; tests give a fake. Every item
// operation that takes one accepts none and then answers as for an empty
// table.
#include <string>

class XS_DeviceLookup
{
public:
    virtual ~XS_DeviceLookup() = default;
    // The text of a value in the named table; "" when the table has no such
    // value.
    virtual std::string printData(int value, const std::string& table) const = 0;
    // The value whose text is `text` in the named table; -1 when none.
    virtual int getPrintedData(const std::string& text, const std::string& table) const = 0;
    // The text of the entry at a position of the named table (from 0); ""
    // beyond its end.
    virtual std::string tableText(const std::string& table, int position) const = 0;
    // The program name at a position of the device bank with that 16-bit
    // bank number: false when the device has no such bank; an empty name
    // beyond the bank's end.
    virtual bool bankProgramName(int bank, int program, std::string& name) const = 0;
};
