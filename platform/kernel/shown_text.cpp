#include "platform/kernel/shown_text.h"

#include <cstdio>

#include "platform/kernel/locale.h"

namespace platform {

namespace {

// The bytes the character at the start of `text` takes (a byte outside
// UTF-8 is one), and whether it is shown as escapes. With `lines`, line
// breaks and tabs are not; a CR is kept only before a line break that is
// kept too (`next_lines`: one that starts a name is shown as escapes, and
// a CR left raw before it would move the cursor).
size_t CharacterAt(std::string_view text, bool lines, bool next_lines, bool* escaped) {
  char32_t code = 0;
  size_t length = Utf8CharAt(text, &code);
  if (length == 0) {
    length = 1;
    code = static_cast<unsigned char>(text[0]);
  }
  const bool kept =
      lines && (code == '\n' || code == '\t' || (code == '\r' && next_lines && text.size() > 1 && text[1] == '\n'));
  *escaped = !kept && (code < 0x20 || (code >= 0x7F && code <= 0x9F));
  return length;
}

}  // namespace

std::string ShownText(std::string_view text, bool keep_lines, size_t name_from, size_t name_to) {
  auto lines = [&](size_t i) { return keep_lines && (i < name_from || i >= name_to); };
  // A text without a character shown as escapes is shown as it is, every
  // backslash too: only a text that holds one needs its backslashes
  // doubled to be read back without doubt.
  bool any = false;
  for (size_t i = 0; i < text.size() && !any;) i += CharacterAt(text.substr(i), lines(i), lines(i + 1), &any);
  if (!any) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool escaped = false;
    const size_t length = CharacterAt(text.substr(i), lines(i), lines(i + 1), &escaped);
    if (escaped) {
      for (size_t k = i; k < i + length; ++k) {
        char form[16];  // "\x{HH}"
        std::snprintf(form, sizeof form, "\\x{%02x}", static_cast<unsigned char>(text[k]));
        out += form;
      }
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
    if (text[i - 1] != '\\' || i == text.size()) continue;
    const std::string_view rest = text.substr(i);
    bool next_escaped = false;
    CharacterAt(rest, lines(i), lines(i + 1), &next_escaped);
    if (next_escaped || rest[0] == '\\' || (rest.size() >= 2 && rest[0] == 'x' && rest[1] == '{')) out += '\\';
  }
  return out;
}

}  // namespace platform
