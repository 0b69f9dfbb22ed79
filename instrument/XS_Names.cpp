/*
 * Folds text to ASCII in one pass and, through a process-wide callback, reports once per call if
 * characters were lost.
 */
#include "instrument/XS_Names.h"

#include <atomic>

namespace {
std::atomic<XS_FoldNoticeFunction> g_foldNotice{nullptr};
} // namespace

XS_FoldNoticeFunction XS_SetFoldNotice(XS_FoldNoticeFunction notice)
{
    return g_foldNotice.exchange(notice);
}

std::string XS_FoldToAscii(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool replaced = false;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0xC0)
            break;
        const size_t more = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
        out += '?';
        replaced = true;
        // A sequence cut off by the end of the text still gives one "?"; i then passes the size
        // and the loop ends.
        i += 1 + more;
    }
    if (replaced)
        if (XS_FoldNoticeFunction notice = g_foldNotice.load())
            notice();
    return out;
}
