#pragma once
// The mouse cursor as the toolkit sets it, and the scoped busy cursor.
// Cursors go to a replaceable backend: the platform installs its SetCursor
// as `setCursor` at start-up; without a backend nothing happens.
#include "ui/Geometry.h"

#include <functional>

class WaitCursor
{
public:
    // With true: sets the busy cursor and becomes active; with false: nothing.
    explicit WaitCursor(bool show);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // When active: sets the arrow cursor and becomes inactive (once).
    void close();

    struct Backend
    {
        Backend() = default;
        Backend(std::function<void()> s, std::function<void()> r, std::function<void(int)> c = {})
            : show(std::move(s)), restore(std::move(r)), setCursor(std::move(c))
        {
        }
        // The platform's SetCursor alone.
        Backend(std::function<void(int)> c) : setCursor(std::move(c)) {}

        // The busy cursor and the arrow; when empty, setCursor with 1 and 0.
        std::function<void()> show;
        std::function<void()> restore;
        // Sets a ui::MouseCursor.
        std::function<void(int cursor)> setCursor;
    };
    // Installs a backend (an empty member does nothing) and returns the previous.
    static Backend setBackend(Backend backend);

    // Sets the cursor (a ui::MouseCursor) through the backend.
    static void setCursor(int cursor);

private:
    bool m_active = false;
};

// The left-right resize cursor for Horizontal, the up-down one for Vertical.
void SetSizeCursor(ui::Direction direction);
