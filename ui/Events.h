#pragma once
// The toolkit's input event records, filled by the platform layer. Each
// begins with the handled flag (a handler sets it to stop further processing;
// it is writable through a const reference) and a second flag byte: in a
// KeyEvent it means that a native control keeps the key.
#include "ui/AnyWidget.h"

#include <cstdint>

// Toolkit key codes of the special keys. A character key is its own code
// (letters upper-cased in key events).
namespace Key {
enum : int32_t {
    Escape = 0x01000000,
    Tab = 0x01000001,
    Backtab = 0x01000002,
    Backspace = 0x01000003,
    Return = 0x01000004,
    Enter = 0x01000005,
    Insert = 0x01000006,
    Delete = 0x01000007,
    Pause = 0x01000008,
    Print = 0x01000009,
    SysReq = 0x0100000A,
    Home = 0x01000010,
    End = 0x01000011,
    Left = 0x01000012,
    Up = 0x01000013,
    Right = 0x01000014,
    Down = 0x01000015,
    PageUp = 0x01000016,
    PageDown = 0x01000017,
    ScrollLock = 0x01000026,
    F1 = 0x01000030,
    F35 = 0x01000052,
    Menu = 0x01000055,
    Help = 0x01000058,
};
}

// Button flags of a MouseEvent: 1 left, 2 right (also Control with the left
// button), 4 middle, 8 and 16 the fourth and fifth buttons.
namespace MouseButton {
enum : int32_t { Left = 1, Right = 2, Middle = 4, Fourth = 8, Fifth = 16 };
}

struct KeyEvent
{
    mutable bool handled = false;
    mutable bool nativeKeeps = false;
    int32_t key = 0;
    int32_t repeat = 1; // 1 first press, 2 auto-repeat
};

struct CharEvent
{
    mutable bool handled = false;
    mutable bool flag2 = false;
    unsigned char ch = 0;
};

struct MouseEvent
{
    mutable bool handled = false;
    mutable bool flag2 = false;
    int32_t buttons = 0;
    int32_t x = 0;
    int32_t y = 0;
    float wheel = 0;
};

// One step of a toolkit drag, for its source widget: the pointer in the
// widget's own coordinates.
struct DragEvent
{
    mutable bool handled = false;
    int32_t x = 0;
    int32_t y = 0;
    ui::AnyWidget source;
};

// The drop of a toolkit drag on a toolkit window, for its source widget.
struct DropEvent
{
    mutable bool handled = false;
    ui::AnyWidget source;
};
