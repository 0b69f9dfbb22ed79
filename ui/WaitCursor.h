#pragma once
// A scoped busy cursor. Constructed with true it shows the busy cursor at
// once until close() or destruction restore the arrow; constructed with
// false it does nothing. Until the platform cursors are in place, showing
// and restoring go to a replaceable backend that by default does nothing.
#include <functional>

class WaitCursor
{
public:
    explicit WaitCursor(bool show);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Restores the arrow cursor now (once).
    void close();

    struct Backend
    {
        std::function<void()> show;
        std::function<void()> restore;
    };
    // Installs a backend (an empty member does nothing) and returns the previous.
    static Backend setBackend(Backend backend);

private:
    bool m_shown = false;
};
