#pragma once
// XS_KeptTag: which item of a damaged file an item is. When a document binds
// itself to the chunks its file keeps as read (X7_Document), it numbers every
// item and keybank it was opened with; the number stays with the item
// through moves and edits, so that the document can tell whether each kept
// item still pairs with its own data, whatever names and lengths say. A copy
// is another item and never takes the number: copying gives 0, and an item
// that takes another's contents by assignment loses its own.
#include <cstdint>

class XS_KeptTag
{
public:
    XS_KeptTag() = default;
    XS_KeptTag(const XS_KeptTag&) noexcept {}
    XS_KeptTag& operator=(const XS_KeptTag&) noexcept
    {
        m_value = 0;
        return *this;
    }

    // 0 for an item made or taken in after the open.
    uint32_t value() const { return m_value; }
    void set(uint32_t value) { m_value = value; }
    void clear() { m_value = 0; }

private:
    uint32_t m_value = 0;
};
