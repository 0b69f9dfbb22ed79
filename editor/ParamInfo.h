#pragma once
// ParamInfo: one device parameter as a control sees it. A MidiParam (where
// the parameter lives and how it travels) extended with the control value
// range, the display rules (offset, multiplier, divisor, prefix, unit, item
// number width), an optional value table of the device, an invert flag, a
// bit field inside the parameter data and the last known data word.
//
// It converts between three forms of one value:
//   control value   the integer a control holds, `min` to `max`; with a table
//                   the index of a table item;
//   parameter data  the integer that travels in the device's messages;
//   display text    what a control, a menu or a tip shows and the user types.
// -1 means no value in every form (the empty text for display).
//
// A plain value type: copies share the table, which the device owns.
#include "midi/MidiParam.h"

#include <cstdint>
#include <string>
#include <string_view>

class BulkDump;
class DeviceTable;
class MidiDevice;
class Sysex;

class ParamInfo : public MidiParam
{
public:
    ParamInfo();
    explicit ParamInfo(const MidiParam& param);

    // The display text of a control value: '' outside [min, max] or off the
    // table; the item's name, or the number with sign, decimals, prefix and
    // unit; with `numbers` above 0 the item number in front.
    std::string displayValue(int value) const;
    // The item number zero-filled to `width`: the table item's data with a
    // table ('' off the table), else the value itself.
    std::string displayNumber(int width, int value) const;
    // The control value of a typed text, -1 when it names nothing. With a
    // table (case and blanks ignored): the item named so, else for a whole
    // number the item that shows it ("5" finds "+5"), else the first item
    // whose name starts with the text; with `byNumber` a text of digits
    // names the first item with that data instead. Without a table: the
    // number read back through the display rules. The result is not checked
    // against [min, max].
    int parseText(std::string_view text, bool byNumber) const;

    // The parameter data for a control value, merged into the current data
    // word (of `message` when given, else `data`) when the value is a bit
    // field; -1 for no value or an index off the table.
    int valueToData(int value, const Sysex* message) const;
    // The bit field's content of the data a value gives; -1 for no value or
    // an index off the table.
    int valueToBitData(int value) const;
    // The control value of parameter data; -1 when none.
    int dataToValue(int data) const;
    // The bit field's content of a whole data word (the word itself without
    // a bit field).
    int extractPartial(int data) const;
    // Field content merged into the current data word (of `message` when
    // given, else `data`); no table or invert applied.
    int packPartial(int value, const Sysex* message) const;
    // Writes the data of a control value into every message of the dump
    // that holds the parameter; value -1 writes nothing.
    void updateDump(BulkDump& dump, int value) const;
    // Binds the device's table `name` (when not empty) and stores the range;
    // a `max` of -1 is derived: the item count - 1 with a table, else the
    // largest value the parameter's bytes hold (31 bits at most).
    void loadItems(MidiDevice& device, const std::string& name, int min, int max);

    // A table that has items (a bound, empty table counts as none).
    bool hasItems() const;
    // `bit` and `bits` describe a field inside the data word.
    bool hasBitField() const { return bit != -1 && bits != 0; }

    bool point = false;
    bool note = false;
    bool velocity = false;
    char cat_sep = 0;
    int32_t min = 0;
    int32_t max = -1;
    int32_t defaultValue = -1;
    int32_t synthParam = -1;
    int32_t offset = 0;
    int32_t divide = 1;
    int32_t multi = 1;
    std::string type;
    std::string prefix;
    std::string metric;
    int32_t delta = 0;
    int32_t numbers = 0;
    std::string color_provider;
    int32_t bit = -1;
    int32_t bits = 0;
    DeviceTable* table = nullptr;
    bool inv = false;
    int32_t data = 0;

private:
    // The parameter data before any bit field merge; false for no value or
    // an index off the table.
    bool rawData(int value, int64_t& out) const;
    // The field's mask at its place in the word (0 for a field outside it).
    uint32_t fieldMask() const;
    // The current data word: the message's data of this parameter, or `data`.
    uint32_t currentWord(const Sysex* message) const;
};
