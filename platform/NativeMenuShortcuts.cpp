// Shortcut texts ("Ctrl+S", "F5", "Del") and GTK accelerators, both ways, and
// titles in GTK's mnemonic form.
#include "platform/NativeMenu.h"

#include <cctype>
#include <charconv>

namespace ui {

namespace {

// Key characters of the shortcut table (those of the function and arrow
// keys are private-use code points).
guint keyvalOf(unsigned keyChar)
{
    switch (keyChar) {
    case 0xF700: return GDK_KEY_Up;
    case 0xF701: return GDK_KEY_Down;
    case 0xF702: return GDK_KEY_Left;
    case 0xF703: return GDK_KEY_Right;
    case 0xF727: return GDK_KEY_Insert;
    case 0xF728: return GDK_KEY_Delete;
    case 0x20: return GDK_KEY_space;
    case 0x0A: return GDK_KEY_Return;
    default: break;
    }
    // GDK numbers F1 to F35 consecutively, so the distance from 0xF704 carries over: 0xF708 lies 4
    // past it and gives F5. The range ends at 0xF726, just below Insert.
    if (keyChar >= 0xF704 && keyChar < 0xF704 + 35)
        return GDK_KEY_F1 + (keyChar - 0xF704);
    if (keyChar < 0xF700)
        return gdk_unicode_to_keyval(keyChar);
    // A private-use code point without a key gives 0, which ShortcutToAccelerator takes as
    // failure.
    return 0;
}

} // namespace

bool ShortcutToAccelerator(std::string_view shortcut, guint& key, GdkModifierType& modifiers)
{
    std::string_view name = shortcut;
    GdkModifierType mods = GdkModifierType(0);
    if (const size_t plus = shortcut.find('+'); plus != std::string_view::npos) {
        const std::string_view modifier = shortcut.substr(0, plus);
        if (modifier == "Ctrl")
            mods = GDK_CONTROL_MASK;
        else if (modifier == "Shift")
            mods = GDK_SHIFT_MASK;
        else if (modifier == "Alt")
            mods = GDK_MOD1_MASK;
        name = shortcut.substr(plus + 1);
        if (const size_t next = name.find('+'); next != std::string_view::npos)
            name = name.substr(0, next);
    }
    unsigned keyChar = 0;
    // Tested before the 'F' branch, so that a lone "F" is the letter and not a function key.
    // Letters are lowered because GDK has separate keyvals for the two cases: "Ctrl+S" binds
    // GDK_KEY_s with Control.
    if (name.size() == 1) {
        keyChar = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(name[0])));
    } else if (!name.empty() && name[0] == 'F') {
        int number = 0;
        std::from_chars(name.data() + 1, name.data() + name.size(), number);
        // Function keys count from 1, so F1 lands on 0xF704, and "F5" gives 0xF703 + 5 = 0xF708.
        keyChar = unsigned(0xF703 + number);
    } else if (name == "Up") {
        keyChar = 0xF700;
    } else if (name == "Down") {
        keyChar = 0xF701;
    } else if (name == "Left") {
        keyChar = 0xF702;
    } else if (name == "Right") {
        keyChar = 0xF703;
    } else if (name == "Ins" || name == "Insert") {
        keyChar = 0xF727;
    } else if (name == "Del" || name == "Delete") {
        keyChar = 0xF728;
    } else if (name == "Space") {
        keyChar = 0x20;
    } else if (name == "Enter" || name == "Return") {
        keyChar = 0x0A;
    }
    // keyChar is still 0 when the name is empty or matched no branch. The outputs are written only
    // past this check, so on failure the caller's values stay as they were.
    const guint keyval = keyChar ? keyvalOf(keyChar) : 0;
    if (!keyval)
        return false;
    key = keyval;
    modifiers = mods;
    return true;
}

std::string AcceleratorToShortcut(guint key, GdkModifierType modifiers)
{
    std::string name;
    if (key >= GDK_KEY_F1 && key <= GDK_KEY_F35)
        name = std::string("F").append(std::to_string(key - GDK_KEY_F1 + 1));
    else
        switch (key) {
        case GDK_KEY_space: name = "Space"; break;
        case GDK_KEY_Return: name = "Enter"; break;
        // Keys with two accepted spellings are written in one: "Delete" read in and written back
        // becomes "Del".
        case GDK_KEY_Delete: name = "Del"; break;
        case GDK_KEY_Insert: name = "Ins"; break;
        case GDK_KEY_Up: name = "Up"; break;
        case GDK_KEY_Down: name = "Down"; break;
        case GDK_KEY_Left: name = "Left"; break;
        case GDK_KEY_Right: name = "Right"; break;
        default: {
            const gunichar ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
            if (ch) {
                // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed buffer
                // supplies it.
                char utf8[8] = {};
                g_unichar_to_utf8(ch, utf8);
                name = utf8;
            }
        }
        }
    // A key with neither a name nor a character gives an empty text, even with modifiers held.
    if (name.empty())
        return {};
    // Only one modifier is written, the first found in the order Ctrl, Shift, Alt.
    if (modifiers & GDK_CONTROL_MASK)
        return "Ctrl+" + name;
    if (modifiers & GDK_SHIFT_MASK)
        return "Shift+" + name;
    if (modifiers & GDK_MOD1_MASK)
        return "Alt+" + name;
    return name;
}

char MnemonicOf(std::string_view title)
{
    // Comparing i + 1 keeps the look-ahead inside the title, also for an empty one, and means that
    // a trailing '&' marks nothing.
    for (size_t i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != '&')
            continue;
        if (title[i + 1] != '&')
            return static_cast<char>(std::tolower(static_cast<unsigned char>(title[i + 1])));
        // Steps over the second half of "&&"; otherwise "A&&B" would report 'b'.
        ++i;
    }
    return 0;
}

std::string WithFreeMnemonic(std::string_view title, const std::string& taken)
{
    for (size_t i = 0; i < title.size(); ++i) {
        const auto c = static_cast<unsigned char>(title[i]);
        // The letters in taken must be lower case. With "f" taken, "File" becomes "F&ile"; with no
        // character free the title comes back unchanged.
        if (std::isalnum(c) && taken.find(static_cast<char>(std::tolower(c))) == std::string::npos)
            return std::string(title.substr(0, i)) + "&" + std::string(title.substr(i));
    }
    return std::string(title);
}

std::string ToGtkMnemonic(std::string_view title)
{
    std::string out;
    out.reserve(title.size() + 2);
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '&') {
            if (i + 1 < title.size() && title[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                // A lone '&' marks the next character; at the very end there is none, so it stays
                // literal.
                out += i + 1 < title.size() ? '_' : '&';
            }
        } else if (c == '_') {
            // GTK reads a single underscore as the mnemonic mark, so a literal one is doubled:
            // "A_B && &C" becomes "A__B & _C".
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace ui
