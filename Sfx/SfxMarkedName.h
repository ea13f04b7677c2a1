// A name the self-extractor puts into a text it shows (a path in a box or
// a question, the entry on the status line), between the marks of inserted
// text, U+2068 and U+2069. The marks show as nothing; a front end at a
// terminal tells the name by them from the text's own line breaks and
// shows the name's line breaks and tabs as escapes, so that no name adds a
// row to what it is shown in.
#pragma once

#include <string>

#include "platform/kernel/types.h"

std::u16string SfxMarkedName(LPCWSTR name);
