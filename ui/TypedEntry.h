#pragma once
// The characters typed into a value field, waiting to be applied: 750 ms
// after the last one, or at once when the field commits them (Return, focus
// loss, a new binding or range, its dialog ending, a command or the window
// closing). Escape drops them. The field applies the text its own way. The text is taken before the apply runs, so a shot that
// was already on its way after a commit finds nothing to do, and a value
// never lands on what the field shows later. The field's window hears when
// typing begins and when it ends (applied or dropped).
#include "core/Timer.h"

#include <chrono>
#include <functional>
#include <string>

namespace ui {

class Widget;

class TypedEntry
{
public:
    static constexpr std::chrono::milliseconds kDelay{750};

    // `field` is the widget typed into; its window is told of the typing.
    TypedEntry(Widget& field, std::function<void(const std::string&)> apply);
    ~TypedEntry();
    TypedEntry(const TypedEntry&) = delete;
    TypedEntry& operator=(const TypedEntry&) = delete;

    // Appends a character while the text is shorter than `limit` (further
    // ones are dropped) and restarts the delay either way.
    void add(char c, std::size_t limit = std::string::npos);
    // Applies the pending text now; false when none was pending.
    bool commit();
    // Drops the pending text.
    void clear();
    // commit() when `apply`, else clear().
    void finish(bool apply);
    // A key reaching the field, before the field acts on it: Escape drops
    // the pending text; a key that steps the value (an arrow, Page Up or
    // Down, Home, End) applies it first, so that the step starts from the
    // typed value instead of being overwritten by it a moment later.
    void beforeKey(int key);
    // beforeKey, and Return or Enter applies the pending text: true when it
    // did, the key then being done with for the field (it still reaches the
    // dialog).
    bool keyDown(int key);
    bool pending() const { return !m_text.empty(); }
    const std::string& text() const { return m_text; }

private:
    void typingChanged();

    Widget& m_field;
    std::function<void(const std::string&)> m_apply;
    std::string m_text;
    SingleShotTimer m_timer;
};

} // namespace ui
