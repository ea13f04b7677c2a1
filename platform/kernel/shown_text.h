// Text shown to a person: a UTF-8 text that may hold a name from an archive
// or a folder, made safe to write to a terminal, a pipe or a file alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` as it is shown: each byte of a control character (C0, DEL, C1
// U+0080..U+009F) and each byte 0x80..0x9F that is no part of UTF-8 (0x9B
// starts a terminal's command as ESC '[' does) shows as "\x{HH}" ("\x{1b}",
// "\x{9b}", "\x{c2}\x{9b}"), so that no name can clear the screen, move the
// cursor or set the terminal's title. Every other byte shows as it is
// (accents, a byte 0xA0..0xFF of a name that is not UTF-8). A text that
// holds no character shown as escapes is shown as it is, byte for byte. In
// a text that holds one, a backslash shows as itself, doubled only where
// it would read as the start of such a form: before "x{", before another
// backslash or before a character shown as escapes. With `keep_lines`,
// line breaks ("\n", "\r\n") and tabs show as they are but in the bytes
// [name_from, name_to) (a name inside a text, whose line breaks are no
// part of the text's own).
std::string ShownText(std::string_view text, bool keep_lines, size_t name_from = 0, size_t name_to = 0);

}  // namespace platform
