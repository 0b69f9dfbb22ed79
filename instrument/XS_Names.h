#pragma once
// Item names are stored as ASCII: every name an item takes goes through
// XS_FoldToAscii. Bytes below 0x80 stay; a UTF-8 lead byte (0xC0 and up)
// becomes one "?" and the continuation bytes it announces are skipped (1 for
// 0xC0-0xDF, 2 for 0xE0-0xEF, 3 for 0xF0-0xF7, 4 for 0xF8-0xFB, 5 for
// 0xFC-0xFF); a continuation byte (0x80-0xBF) where a character should begin
// ends the name there.
#include <string>
#include <string_view>

std::string XS_FoldToAscii(std::string_view text);

// Called after each fold that put a "?" in place of a character, on the
// folding thread; the application installs the notice that tells the user.
// Returns the previous one; none by default.
using XS_FoldNoticeFunction = void (*)();
XS_FoldNoticeFunction XS_SetFoldNotice(XS_FoldNoticeFunction notice);
