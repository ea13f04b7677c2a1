#include "platform/kernel/shown_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/kernel/locale.h"

namespace {

using platform::ShownText;

TEST(ShownText, ATextWithoutControlCharactersIsShownAsItIs) {
  const struct {
    std::string text;
    bool lines;
    std::string shown;
  } cases[] = {
      // Shown byte for byte: backslashes are never doubled where nothing
      // is shown as escapes.
      {"Build from \\\\fileserver\\builds", false, "Build from \\\\fileserver\\builds"},
      {"{\"home\": \"C:\\\\Users\"}", false, "{\"home\": \"C:\\\\Users\"}"},
      {"src\\x{1}.txt", false, "src\\x{1}.txt"},
      {"bin\\x64\\tool.dll", false, "bin\\x64\\tool.dll"},
      {"caf\xe9 \xc3\x9b.txt", false, "caf\xe9 \xc3\x9b.txt"},
      {"first\r\nsecond\tthird\\\\", true, "first\r\nsecond\tthird\\\\"},
      // A text that holds a control character shows it as escapes, and a
      // backslash doubled where it would read as one.
      {"\\\\srv\x1b[2J", false, "\\\\\\srv\\x{1b}[2J"},
      {"src\\x{1}\x07", false, "src\\\\x{1}\\x{07}"},
      {"a\nb", false, "a\\x{0a}b"},
      {"a\rb\r\n", true, "a\\x{0d}b\r\n"},
      {"e\x9b" "2J", false, "e\\x{9b}2J"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, ShownText(c.text, c.lines)) << c.text;
}

TEST(ShownText, TheLineBreaksOfANameInsideATextShowAsEscapes) {
  // "ab\r" then the name "\nc" (bytes 3..5) then the text's own line break:
  // the CR before the name's line break is no line break of the text.
  EXPECT_EQ("ab\\x{0d}\\x{0a}c\n", ShownText("ab\r\nc\n", true, 3, 5));
  EXPECT_EQ("ab\r\n\\x{09}c\n", ShownText("ab\r\n\tc\n", true, 4, 6));
  EXPECT_EQ("n\\x{0d}\n", ShownText("n\r\n", true, 0, 2));
}

// Whether `shown` holds a control character written raw: a C0 byte other
// than a kept line break or tab, DEL, U+0080..U+009F, or a byte 0x80..0x9F
// outside UTF-8.
bool HoldsRawControl(const std::string& shown) {
  for (size_t i = 0; i < shown.size();) {
    char32_t code = 0;
    size_t length = platform::Utf8CharAt(std::string_view(shown).substr(i), &code);
    if (length == 0) {
      length = 1;
      code = static_cast<unsigned char>(shown[i]);
    }
    const bool line = code == '\n' || code == '\t' || (code == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n');
    if (!line && (code < 0x20 || (code >= 0x7F && code <= 0x9F))) return true;
    i += length;
  }
  return false;
}

TEST(ShownText, NoControlByteIsWrittenRawInAnyShape) {
  // Texts of the bytes that matter, with and without kept lines and with
  // a name anywhere inside: the only control bytes written as they are
  // are the line breaks and tabs kept outside the name.
  const std::string alphabet{'a', '\\', 'x', '{', '}', '\n', '\r', '\t', '\0', '\x1b', '\x7f', '\x9b', '\xc2', '\xc3'};
  std::mt19937 random(20261214);
  for (int round = 0; round < 200000; ++round) {
    std::string text(random() % 10, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const bool lines = random() % 2;
    const size_t from = random() % (text.size() + 1);
    const size_t to = from + random() % (text.size() + 1 - from);
    const std::string shown = ShownText(text, lines, from, to);
    ASSERT_FALSE(HoldsRawControl(shown)) << round;
    for (char kept : {'\n', '\t'}) {
      size_t outside = 0;
      for (size_t i = 0; i < text.size(); ++i) outside += lines && text[i] == kept && (i < from || i >= to);
      ASSERT_EQ(outside, static_cast<size_t>(std::count(shown.begin(), shown.end(), kept))) << round;
    }
  }
}

}  // namespace
