#pragma once
// The descriptions of the MIDI-bound controls: plain value objects holding
// what the device description says about one control. Every description
// begins with a CommonInfo (texts, layout, enabling and visibility rules and
// the LaunchInfo of the panel section the control opens); the kind's own
// description adds its parameters and options after it.
//
//   kind         description     element
//   0 Label      LabelInfo       "header", section titles
//   1 Button     ButtonInfo      "button"
//   2 Edit       EditInfo        "edit", "combo"
//   3 Knob       KnobInfo        "knob"
//   4 Range      RangeInfo       "range"
//   5 String     StringInfo      "string"
//   6 Check      CheckInfo       "check", panel caption switches
//   7 PatchEdit  PatchEditInfo   "patch"
//   8 Eg         EgInfo          "eg"
//   9 Drawbar    DrawbarInfo     "drawbar"
//
// Only the value table inside each ParamInfo is shared between copies.
#include "core/Vector.h"
#include "editor/ParamInfo.h"
#include "midi/MidiMessage.h"
#include "midi/MidiParam.h"
#include "ui/Layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class BulkDump;

// A "width" or "height" of the device description in UI units: the number
// times 1.18 in single precision, truncated (100 gives 117, 50 gives 58).
int DescriptionSizeToUnits(int value);

// What a control opens: a panel section, expanded with an iterator, shown in
// a panel dialog.
struct LaunchInfo
{
    // The colour settings of the window that opens the dialog.
    int32_t colorSettingsId = 0;
    // The indices the launched section is expanded with.
    Iter launchIter;
    // Added to the index the dialog is opened with.
    int32_t address_offset = 0;
    std::string section;
    // "dec" or "hex": how sectionValue is written.
    std::string subsection;
    // The value text that selects the subsection of `section`.
    std::string sectionValue;
    std::string flag;
    int32_t colwidth = 0;
    bool modal = false;
    // The dump the launching panel edits; none for the live instrument.
    BulkDump* dump = nullptr;
    // Never ask the device for data.
    bool offline = false;

    // Writes the value (two 7-bit bytes) as the subsection's format asks
    // ("%04X" for "hex", decimal for "dec", else empty) into sectionValue;
    // false when the text was already there.
    bool setSectionValue(int value);
};

struct CommonInfo
{
    LaunchInfo launch;
    // The tab page holding the control; -1 none.
    int32_t tab = -1;
    // UI units (see DescriptionSizeToUnits).
    int32_t width = 0;
    std::optional<ui::DynValue> dynamicWidth;
    bool expand_x = false;
    bool expand_y = false;
    int32_t height = 0;
    int32_t rows = 1;
    bool use = false;
    std::string enable;
    qv::vector<int32_t> enable_values;
    qv::vector<std::string> enable_prefixes;
    std::string show;
    qv::vector<int32_t> show_values;
    qv::vector<int32_t> hide_values;
    bool initially_hidden = false;
    bool initially_deleted = false;
    bool no_disable = false;
    bool no_title = false;
    int32_t request = 0;
    int32_t group_cache = 0;
    int32_t group = 0;
    bool bold = false;
    bool bottom = false;
    bool center = false;
    bool ralign = false;
    bool right_click = false;
    std::string title;
    std::string multi_title;
    std::string id;
    std::string tip;
    std::string description;
    int32_t index = 0;
    std::string key;
    int32_t keyCode = 0;

    // Stores the key text and its code: 0 for '', F1 0x01000030 ... (an "F"
    // without a number 0x0100002F), else the first character.
    void setKey(std::string_view text);
    // The rules' default values: a control named by `enable` or `show`
    // without values of its own enables or shows this one at value 1.
    void settleRuleValues();
};

// kind 0
struct LabelInfo : CommonInfo
{
    bool header = false;
};

// kind 1
struct ButtonInfo : CommonInfo
{
    ParamInfo param;
    // What a command button sends.
    int32_t value = 0;
    bool flat = false;
    std::string icon;
    int32_t icon_size = 0;
};

// kind 2
struct EditInfo : CommonInfo
{
    ParamInfo param;
    // A second address of the same parameter ("address2"); none by default.
    ParamInfo param2;
    bool combo = false;
    bool radio = false;
    int32_t radio_rows = 1;
    bool tempo = false;
    bool piano = false;
    std::string image;
};

// kind 3
struct KnobInfo : CommonInfo
{
    ParamInfo param;
    bool spot = false;
    // UI units between the title row and the knob.
    int32_t spacing_y = 0;
    // 0 title, 1 value text, 2 value text while hovered or dragged.
    int32_t value_title = 0;
};

// kind 4
struct RangeInfo : CommonInfo
{
    ParamInfo low;
    ParamInfo high;
    bool piano = false;
    bool no_reverse = false;
};

// kind 5
struct StringInfo : CommonInfo
{
    ParamInfo param;
    int32_t chars = 0;
    bool readonly = false;
    std::string text;
    bool small = false;
};

// kind 6
struct CheckInfo : CommonInfo
{
    ParamInfo param;
    bool solo = false;
    bool mute = false;
    std::string what;
    bool caption = false;
    bool modern = false;
    bool invert = false;
};

// kind 7
struct PatchEditInfo : CommonInfo
{
    ParamInfo param;
    // The device's bank set and category table.
    std::string banks;
    std::string category_section;
    bool no_names = false;
    bool change_on_byte = false;
    bool disable_send = false;
    bool disable_browse = false;
    bool allow_off = false;
    std::function<std::string(Patch)> nameProvider;
    int32_t chars = 0;
};

// kind 8
struct EgInfo : CommonInfo
{
    bool small = false;
    bool hide_legend = false;
    bool curved = false;
    bool step = false;
    int32_t fixed_time = 0;
    std::string nodes;
    std::string label1 = "Time";
    std::string label2 = "Level";
};

// kind 9
struct DrawbarInfo : CommonInfo
{
    ParamInfo param;
    std::array<int32_t, 9> drawbar_values{};

    // Up to nine decimal integers separated by ";"; the others stay 0.
    void setDrawbarValues(std::string_view text);
};
