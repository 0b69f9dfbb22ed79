/*
 * Buffers typed characters and hands them over as one text, either when the delay runs out or when
 * the field commits. Both paths end in commit, which empties the buffer before applying it. The
 * window is told only when the buffer goes from empty to filled or has been emptied.
 */
#include "ui/TypedEntry.h"

#include "ui/Events.h"
#include "ui/Widget.h"
#include "ui/Window.h"

#include <utility>

namespace ui {

TypedEntry::TypedEntry(Widget& field, std::function<void(const std::string&)> apply)
    : m_field(field), m_apply(std::move(apply))
{
    // The shot runs on the GUI thread and never after the timer is gone.
    m_timer.callback = [this] { commit(); };
}

TypedEntry::~TypedEntry() { m_timer.cancel(); }

void TypedEntry::typingChanged()
{
    if (Window* w = m_field.parent())
        w->onTypingChanged(m_field, pending());
}

void TypedEntry::add(char c, std::size_t limit)
{
    const bool began = m_text.empty();
    // With a limit of 0 the text stays empty, which is why pending() is checked again before the
    // window is told.
    if (m_text.size() < limit)
        m_text += c;
    m_timer.restart(kDelay);
    if (began && pending())
        typingChanged();
}

bool TypedEntry::commit()
{
    m_timer.cancel();
    if (m_text.empty())
        return false;
    // The buffer is emptied first, so a commit made from within the apply finds nothing and cannot
    // apply the text twice.
    const std::string text = std::exchange(m_text, std::string());
    if (m_apply)
        m_apply(text);
    // After the apply: a change it made is on record when the window hears.
    typingChanged();
    return true;
}

void TypedEntry::clear()
{
    m_timer.cancel();
    if (m_text.empty())
        return;
    m_text.clear();
    typingChanged();
}

void TypedEntry::beforeKey(int key)
{
    if (m_text.empty())
        return;
    switch (key) {
    case Key::Escape:
        clear();
        break;
    case Key::Up:
    case Key::Down:
    case Key::Left:
    case Key::Right:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Home:
    case Key::End:
        commit();
        break;
    default:
        break;
    }
}

bool TypedEntry::keyDown(int key)
{
    // Return with nothing pending is not consumed: commit gives false, beforeKey does nothing and
    // the field handles the key itself.
    if ((key == Key::Return || key == Key::Enter) && commit())
        return true;
    beforeKey(key);
    return false;
}

void TypedEntry::finish(bool apply)
{
    if (apply)
        commit();
    else
        clear();
}

} // namespace ui
