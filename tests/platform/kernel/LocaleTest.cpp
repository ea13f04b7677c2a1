/*
 * Tests the platform's text conversion and locale layer, both through the Win32-style entry points
 * and through the platform:: helpers. The first group covers UTF-8 and code page 1252 conversion,
 * string comparison, case mapping and bounded copies. The second group covers locale items, how
 * the user and system locale are chosen from the environment, per-thread locales and number
 * formatting. Widen and Narrow run every conversion as a size query followed by a real call, so
 * the counts are checked too. The AnsiCodePage and LocaleChoice fixtures put back whatever global
 * state a test changes, so tests stay independent whatever order they run in.
 */
#include "platform/kernel/locale.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "platform/kernel/error.h"

namespace {

// Converters through the platform functions, with a size query first.
std::u16string Widen(UINT cp, const std::string& bytes, DWORD flags = 0) {
  // With a count of -1 the source's terminator is converted as well, so n includes it. For "ab", n
  // is 3.
  int n = MultiByteToWideChar(cp, flags, bytes.c_str(), -1, nullptr, 0);
  // A failed size query returns a marker string that can never equal an expected text, so the
  // failure shows up in the EXPECT that follows.
  if (n <= 0) return u"<fail>";
  // The '#' fill makes a conversion that writes fewer units than it reports leave visible filler
  // behind.
  std::u16string out(static_cast<size_t>(n), u'#');
  EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.c_str(), -1, out.data(), n));
  // The last unit must be the converted terminator; it is then dropped so the result compares
  // against a plain literal.
  EXPECT_EQ(u'\0', out.back());
  out.pop_back();
  return out;
}

std::string Narrow(UINT cp, const std::u16string& text, BOOL* used = nullptr) {
  // The used flag is handed to both calls, so the second call's report is the one the caller sees.
  int n = WideCharToMultiByte(cp, 0, text.c_str(), -1, nullptr, 0, nullptr, used);
  if (n <= 0) return "<fail>";
  std::string out(static_cast<size_t>(n), '#');
  EXPECT_EQ(n, WideCharToMultiByte(cp, 0, text.c_str(), -1, out.data(), n, nullptr, used));
  EXPECT_EQ('\0', out.back());
  out.pop_back();
  return out;
}

// Restores the default ANSI code page after tests that change it.
class AnsiCodePage : public ::testing::Test {
 protected:
  // Each test in this fixture may switch the ANSI code page, and later tests expect 1252 again.
  void TearDown() override { platform::SetAnsiCodePage(1252); }
};

TEST(Locale, Utf8RoundTripKeepsSurrogatePairs) {
  // UTF-16 units: 'A', U+00E9 and U+20AC take one unit each, U+1F600 takes a surrogate pair and
  // 'z' one unit, for six units in all.
  const std::u16string text = u"A\u00E9\u20AC\U0001F600z";  // 1, 2, 3 and 4 UTF-8 bytes
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // Both the Win32 converters and the platform helpers must give the same bytes, so the pair is
  // tested both ways through each path.
  EXPECT_EQ(utf8, Narrow(CP_UTF8, text));
  EXPECT_EQ(text, Widen(CP_UTF8, utf8));
  EXPECT_EQ(utf8, platform::ToUtf8(text));
  EXPECT_EQ(text, platform::ToUtf16(utf8));
}

TEST(Locale, InvalidUtf8IsReplacedOrRefused) {
  const struct {
    const char* bytes;
    const char16_t* replaced;
  } cases[] = {
      {"a\xC3", u"a\uFFFD"},                     // cut short
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},   // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFFx", u"\uFFFDx"},                     // never a lead byte
  };
  // Without flags, each byte that cannot start or continue a valid sequence becomes its own
  // U+FFFD. So "\xE0\x80\x80" gives three replacements, not one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(std::u16string(c.replaced), Widen(CP_UTF8, c.bytes));
    // Eight units are more than any case needs, so a failure here can only come from the invalid
    // input, not from the buffer size.
    WCHAR out[8];
    SetLastError(0);
    // MB_ERR_INVALID_CHARS turns replacement into refusal: the call returns 0 and sets
    // ERROR_NO_UNICODE_TRANSLATION, and SetLastError(0) beforehand proves the call set it.
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, -1, out, 8));
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  }
  // Unpaired surrogates on the way out.
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  // Each lone surrogate becomes EF BF BD, the UTF-8 form of U+FFFD. The string is split into two
  // literals so that 'b' is not read as a further hex digit.
  EXPECT_EQ("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", Narrow(CP_UTF8, lone));
  char bytes[16];
  // WC_ERR_INVALID_CHARS refuses the same input that the default call replaced.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.c_str(), -1, bytes,
                                   16, nullptr, nullptr));
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
}

// platform::ToUtf16 and ToUtf8 must be exact inverses over arbitrary bytes, unlike
// MultiByteToWideChar. For example, byte 0xE9 becomes unit 0xDC00 + 0xE9 = 0xDCE9 and converts
// back to 0xE9.
TEST(Locale, Utf8ConversionKeepsEveryByte) {
  // Each byte outside valid UTF-8 becomes U+DC80..U+DCFF on its own and
  // comes back as itself; valid text converts as usual.
  const struct {
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"caf\xE9.txt", u"caf\xDCE9.txt"},                           // Latin-1
      {"a\xC3", u"a\xDCC3"},                                       // cut short at the end
      {"\xE2\x82x", u"\xDCE2\xDC82x"},                             // cut short, then ASCII
      {"\xC0\xAF\xE0\x80\x80", u"\xDCC0\xDCAF\xDCE0\xDC80\xDC80"},  // overlong
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},                     // encoded surrogate
      {"\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9"},                     // an escape unit, encoded
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},           // past U+10FFFF
      {"\x80\xBF\xFF\n", u"\xDC80\xDCBF\xDCFF\n"},                 // lone continuations, 0xFF
      {"\xF0\x9F\x98\x80\x80", u"\U0001F600\xDC80"},               // a pair, then a stray byte
      {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", u"A\u00E9\u20AC\U0001F600z"},  // valid
  };
  // Each case is checked in both directions, so the escape mapping must be a bijection on these
  // inputs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.wide, platform::ToUtf16(c.bytes));
    EXPECT_EQ(c.bytes, platform::ToUtf8(c.wide));
  }
  // Every text of four bytes drawn from bytes at the edges of UTF-8.
  const unsigned char edges[] = {'x',  0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // Sixteen edge bytes in four positions give 16^4 = 65536 texts, covering truncated, overlong and
  // out-of-range sequences at every offset.
  std::string text(4, '\0');
  size_t wrong = 0;
  for (unsigned char a : edges)
    for (unsigned char b : edges)
      for (unsigned char c : edges)
        for (unsigned char d : edges) {
          // Building with braces keeps the length at exactly four even when a byte is zero; a
          // C-string assignment would stop at the first NUL.
          text = {char(a), char(b), char(c), char(d)};
          // Failures are only counted, not reported one by one, so a broken mapping gives one
          // failure instead of thousands.
          if (platform::ToUtf8(platform::ToUtf16(text)) != text) ++wrong;
        }
  EXPECT_EQ(0u, wrong);
  // Other unpaired surrogates still become U+FFFD; a high surrogate before
  // an escape unit is a pair like any other.
  EXPECT_EQ("\xEF\xBF\xBD" "\xEF\xBF\xBD" "\xEF\xBF\xBD",
            platform::ToUtf8(std::u16string{0xDC7F, 0xDD00, 0xD800}));
  // D800 followed by DC80 is a valid pair for U+10080 and is encoded as such. This cannot clash
  // with byte escaping, because ToUtf16 emits high surrogates only as part of complete pairs.
  EXPECT_EQ("\xF0\x90\x82\x80", platform::ToUtf8(std::u16string{0xD800, 0xDC80}));
  // Case-insensitive comparison takes escape units as themselves.
  EXPECT_NE(0, lstrcmpiW(u"caf\xDCC9", u"caf\xDCE9"));
  // Letters around an escape unit still fold, while the escape units themselves compare exactly:
  // DCC9 and DCE9 stay different even though 0xC9 and 0xE9 are É and é in 1252.
  EXPECT_EQ(0, lstrcmpiW(u"CAF\xDCE9", u"caf\xDCE9"));
  // The code page converters keep their own rules.
  EXPECT_EQ("caf\xEF\xBF\xBD", Narrow(CP_UTF8, u"caf\xDCE9"));
  // Only the platform helpers escape bytes; MultiByteToWideChar on the same input still
  // substitutes U+FFFD.
  EXPECT_EQ(u"caf\uFFFD", Widen(CP_UTF8, "caf\xE9"));
}

TEST(Locale, Cp1252MapsEveryByteBothWays) {
  const struct {
    unsigned char byte;
    char16_t unit;
  } known[] = {{0x41, u'A'},      {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
               {0x9D, 0x009D},    {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
               {0xFF, 0x00FF}};
  // The one-character string makes Widen convert exactly this byte plus the terminator.
  for (const auto& k : known) {
    char in[2] = {static_cast<char>(k.byte), 0};
    EXPECT_EQ(std::u16string(1, k.unit), Widen(1252, in)) << int(k.byte);
  }
  // Every byte decodes to a distinct character that encodes back to it.
  std::string all;
  // Byte 0 is left out because it would end the string, which is why the size check below expects
  // 255.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = Widen(1252, all);
  ASSERT_EQ(255u, wide.size());
  BOOL used = TRUE;
  // Starting used at TRUE proves that the call writes FALSE when every character maps.
  EXPECT_EQ(all, Narrow(1252, wide, &used));
  EXPECT_FALSE(used);
}

TEST(Locale, Cp1252UnmappableUsesDefaultChar) {
  // CJK, a surrogate pair (one character) and U+0080 (1252 puts the euro there).
  const std::u16string text = u"a\u4E2Db\U0001F600c\u0080";
  BOOL used = FALSE;
  // The pair U+1F600 is one character, so it becomes one '?' rather than two. U+0080 has no byte
  // because 0x80 already holds the euro sign.
  EXPECT_EQ("a?b?c?", Narrow(1252, text, &used));
  EXPECT_TRUE(used);
  char out[8];
  // A caller-supplied default character replaces '?'. The result is 4: "x*y" plus the terminator.
  EXPECT_EQ(4, WideCharToMultiByte(1252, 0, u"x\u4E2Dy", -1, out, 8, "*", &used));
  EXPECT_STREQ("x*y", out);
}

TEST_F(AnsiCodePage, DefaultIs1252AndUtf8IsSelectable) {
  // 1252 is the starting value that the fixture's TearDown returns to.
  EXPECT_EQ(1252u, GetACP());
  // CP_ACP follows the current ANSI code page, so the same byte decodes differently after the
  // switch below.
  EXPECT_EQ(u"\u20AC", Widen(CP_ACP, "\x80"));
  ASSERT_TRUE(platform::SetAnsiCodePage(CP_UTF8));
  EXPECT_EQ(CP_UTF8, GetACP());
  EXPECT_EQ(u"\u20AC", Widen(CP_ACP, "\xE2\x82\xAC"));
  // CP_OEMCP follows the UTF-8 switch as well, so the euro encodes as three bytes.
  EXPECT_EQ("\xE2\x82\xAC", Narrow(CP_OEMCP, u"\u20AC"));
  // Only the supported pages are accepted; a refused request leaves the current page in place.
  EXPECT_FALSE(platform::SetAnsiCodePage(437));
  EXPECT_EQ(CP_UTF8, GetACP());
}

TEST(Locale, SizesAndInsufficientBuffers) {
  // "a" + U+1F600: 4 units and 6 UTF-8 bytes with the terminator.
  const WCHAR* text = u"a\U0001F600";
  // 'a' takes one byte, U+1F600 takes four and the terminator one, so the size query gives 1 + 4 +
  // 1 = 6.
  EXPECT_EQ(6, WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr));
  // An explicit count of 3 units covers 'a' and the pair but no terminator, so the result is 5.
  EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, text, 3, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", -1, nullptr, 0));

  char bytes[6];
  std::fill(std::begin(bytes), std::end(bytes), '#');
  SetLastError(0);
  // A four-byte buffer holds 'a' but not the four bytes that follow, so the call fails instead of
  // writing part of the character.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, 4, nullptr, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ('a', bytes[0]);
  EXPECT_EQ('#', bytes[1]);  // the 4-byte character is never split
  EXPECT_EQ(6, WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, 6, nullptr, nullptr));

  WCHAR units[3] = {u'#', u'#', u'#'};
  // With two units of room only 'a' fits; the pair needs units 1 and 2, so neither is written.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", -1, units, 2));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(u'#', units[1]);  // nor is the surrogate pair
  // An explicit count converts exactly that much, without a terminator.
  EXPECT_EQ(2, MultiByteToWideChar(1252, 0, "xyz", 2, units, 3));
  EXPECT_EQ(u'y', units[1]);
  EXPECT_EQ(u'#', units[2]);
}

TEST(Locale, ConverterArgumentErrors) {
  // The buffers are static so the lambdas can use them without capturing. Only a lambda with no
  // captures converts to the plain function pointer stored in each case.
  static WCHAR w[4];
  static char b[4];
  const struct {
    const char* what;
    int (*call)();
    DWORD error;
  } cases[] = {
      {"null source", [] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, w, 4); },
       ERROR_INVALID_PARAMETER},
      {"zero count", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 4); },
       ERROR_INVALID_PARAMETER},
      {"count -2", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, w, 4); },
       ERROR_INVALID_PARAMETER},
      {"null dest", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"code page 437", [] { return MultiByteToWideChar(437, 0, "a", -1, w, 4); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 default char",
       [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, b, 4, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 flags",
       [] {
         // Flags meant for code pages such as WC_NO_BEST_FIT_CHARS are refused for UTF-8 with
         // ERROR_INVALID_FLAGS, not ERROR_INVALID_PARAMETER.
         return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", -1, b, 4, nullptr,
                                    nullptr);
       },
       ERROR_INVALID_FLAGS},
  };
  // Clearing the error first shows that each failing call sets its own error.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(0, c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
}

TEST(Locale, ComparisonOrderAndNulls) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int cmp;   // lstrcmpW
    int cmpi;  // lstrcmpiW
  } cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"\u00C4BC", u"\u00E4bc", -1, 0},  // non-ASCII letters fold
      {u"\u0416", u"\u0436", -1, 0},      // Cyrillic
      {u"a", u"ab", -1, -1},             // a prefix sorts first
      {u"B", u"a", -1, 1},               // case decides only without folding
      {u"_", u"A", 1, -1},               // '_' sorts before the letters folded to lower case
      {u"a", u"z", -1, -1},              // results are -1/0/1, not differences
      {nullptr, u"", -1, -1},
      {u"", nullptr, 1, 1},
      {nullptr, nullptr, 0, 0},
  };
  // A null side is traced as "(null)" because ToUtf8 is given text only when the pointer is set.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.a ? platform::ToUtf8(c.a) : "(null)") << " vs "
                                      << (c.b ? platform::ToUtf8(c.b) : "(null)"));
    // In these cases lstrcmpW follows the code unit values: '_' (0x5F) comes after 'A' (0x41), and
    // 'B' (0x42) comes before 'a' (0x61).
    EXPECT_EQ(c.cmp, lstrcmpW(c.a, c.b));
    // lstrcmpiW folds to lower case before comparing, so 'a' (0x61) now comes after '_' (0x5F) and
    // "B" sorts after "a".
    EXPECT_EQ(c.cmpi, lstrcmpiW(c.a, c.b));
  }
  // The A forms read the ANSI code page: 0xC4/0xE4 are Ä/ä in 1252.
  EXPECT_EQ(0, lstrcmpiA("\xC4" "bc", "\xE4" "BC"));
  // The A forms compare the converted characters, not the raw bytes. In 1252, 0x80 is U+20AC,
  // which is why it sorts after 0xFF (U+00FF) in the next check even though its byte is smaller.
  EXPECT_EQ(-1, lstrcmpA("\xC4", "\xE4"));
  EXPECT_EQ(1, lstrcmpA("\x80", "\xFF"));  // the euro sign U+20AC sorts after U+00FF
}

TEST(Locale, CaseMappingAndWhiteSpace) {
  const struct {
    char16_t lower;
    char16_t upper;
  } pairs[] = {{u'a', u'A'}, {0x00E9, 0x00C9}, {0x00FF, 0x0178}, {0x03C3, 0x03A3},
               {0x0436, 0x0416}, {u'5', u'5'}, {0x00DF, 0x00DF}, {0xD83D, 0xD83D}};
  // Each pair is mapped in both directions, except ß, which has no single-unit upper case and so
  // maps to itself only one way.
  for (const auto& p : pairs) {
    EXPECT_EQ(p.upper, platform::CharUpper(p.lower)) << int(p.lower);
    // 0x00DF is skipped for lowering because its upper entry is itself; the check would prove
    // nothing.
    if (p.lower != 0x00DF) {
      EXPECT_EQ(p.lower, platform::CharLower(p.upper)) << int(p.upper);
    }
  }
  // U+3000 and U+2028 are in the list so the test shows IsWhiteSpace goes beyond ASCII.
  for (char16_t c : {u' ', u'\t', u'\n', char16_t(0x3000), char16_t(0x2028)})
    EXPECT_TRUE(platform::IsWhiteSpace(c)) << int(c);
  for (char16_t c : {u'a', u'\0', u'_'}) EXPECT_FALSE(platform::IsWhiteSpace(c)) << int(c);

  std::u16string text = u"Stra\u00DFe \u00E9t\u00E9";
  // CharUpperW changes the text in place and returns the same pointer it was given.
  EXPECT_EQ(text.data(), CharUpperW(text.data()));
  EXPECT_EQ(u"STRA\u00DFE \u00C9T\u00C9", text);
  CharLowerW(text.data());
  EXPECT_EQ(u"stra\u00DFe \u00E9t\u00E9", text);
  // A value below 0x10000 is one character, as on the platform.
  EXPECT_EQ(u'Q', static_cast<WCHAR>(reinterpret_cast<uintptr_t>(
                      CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'q'))))));
}

// The fixed buffer holds four '#' and a terminator, so any byte a copy did not touch still reads
// as '#'.
TEST(Locale, BoundedCopies) {
  const struct {
    const char16_t* source;
    int size;
    const char16_t* expect;  // buffer text afterwards; "####" = untouched
  } cases[] = {
      {u"abc", -1, u"####"}, {u"abc", 0, u"####"}, {u"abc", 1, u""},
      {u"abc", 4, u"abc"},   {u"abcdef", 4, u"abc"}, {nullptr, 3, u""},
  };
  for (const auto& c : cases) {
    WCHAR buffer[5] = {u'#', u'#', u'#', u'#', 0};
    // A size of -1 or 0 writes nothing. A size of 1 writes only the terminator. "abcdef" with size
    // 4 is cut to three characters plus the terminator, and a null source with size 3 gives an
    // empty string.
    EXPECT_EQ(buffer, lstrcpynW(buffer, c.source, c.size));
    EXPECT_EQ(std::u16string(c.expect), std::u16string(buffer)) << c.size;
    char bytes[5] = {'#', '#', '#', '#', 0};
    // The A form gets the same cases in UTF-8; every source here is ASCII, so the expected bytes
    // match the wide results one to one.
    std::string source = c.source ? platform::ToUtf8(c.source) : "";
    lstrcpynA(bytes, c.source ? source.c_str() : nullptr, c.size);
    EXPECT_EQ(platform::ToUtf8(c.expect), std::string(bytes)) << c.size;
  }
  // lstrlenW and lstrlenA report 0 for a null pointer instead of failing.
  EXPECT_EQ(0, lstrlenW(nullptr));
  EXPECT_EQ(3, lstrlenW(u"abc"));
  EXPECT_EQ(0, lstrlenA(nullptr));
}

}  // namespace

// ---- Locale information -------------------------------------------------------------

namespace {

// Puts the user's and the system's choice, the overrides and the locale
// variables back after each test.
class LocaleChoice : public ::testing::Test {
 protected:
  // The order matters: SetVariables takes its arguments in this order, and saved_ is indexed in
  // parallel with this array.
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"};

  // Both set and unset states are recorded, so TearDown can remove a variable the test created
  // instead of leaving it empty.
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  // The environment is restored first, then the locale seams and overrides are cleared, so the
  // next test starts from the real environment with no overrides.
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kVariables[i]);
    }
    // A zero argument puts the user choice back to whatever the environment gives, as
    // SeamsOverrideTheEnvironment shows.
    platform::SetUserLocale(0, 0);
    platform::SetSystemLocale(0);
    platform::ClearLocaleOverrides();
  }
  // Sets the four variables (null: unset).
  static void SetVariables(const char* all, const char* messages, const char* numeric,
                           const char* lang) {
    const char* values[] = {all, messages, numeric, lang};
    // Each of the four variables is either set or removed, so no value from an earlier case
    // carries over.
    for (size_t i = 0; i < 4; ++i) {
      if (values[i])
        setenv(kVariables[i], values[i], 1);
      else
        unsetenv(kVariables[i]);
    }
  }

  std::vector<std::optional<std::string>> saved_;
};

// GetLocaleInfoW counts the terminator, so n must be one more than the text's length.
std::u16string Info(LCID lcid, LCTYPE type) {
  WCHAR out[128];
  int n = GetLocaleInfoW(lcid, type, out, 128);
  if (n <= 0) return u"<fail>";
  EXPECT_EQ(static_cast<size_t>(n), std::char_traits<char16_t>::length(out) + 1);
  return out;
}

std::u16string Number(LCID lcid, const char16_t* value, const NUMBERFMTW* format = nullptr,
                      DWORD flags = 0) {
  WCHAR out[64];
  int n = GetNumberFormatW(lcid, flags, value, format, out, 64);
  if (n <= 0) return u"<fail>";
  // The size query must agree with the count from the real call, which proves both report the same
  // text.
  EXPECT_EQ(n, GetNumberFormatW(lcid, flags, value, format, nullptr, 0));  // size query
  return out;
}

TEST_F(LocaleChoice, LocaleItemsOfTheKnownLanguages) {
  const struct {
    LCID lcid;
    LCTYPE item;
    const char16_t* expect;
  } cases[] = {
      {0x409, LOCALE_ILANGUAGE, u"0409"},
      {0x40A, LOCALE_ILANGUAGE, u"040a"},
      {0x409, LOCALE_SLANGUAGE, u"English (United States)"},
      {0x809, LOCALE_SCOUNTRY, u"United Kingdom"},
      {0x411, LOCALE_SENGLANGUAGE, u"Japanese"},
      {0x404, LOCALE_ICOUNTRY, u"886"},
      {0x407, LOCALE_STHOUSAND, u"."},
      {0x407, LOCALE_SDECIMAL, u","},
      {0x407, LOCALE_SLIST, u";"},
      {0x40C, LOCALE_STHOUSAND, u"\u00A0"},
      {0x41D, LOCALE_STHOUSAND, u"\u00A0"},
      {0x416, LOCALE_STHOUSAND, u"."},
      {0x412, LOCALE_SDECIMAL, u"."},
      {0x40B, LOCALE_STIME, u"."},
      {0x410, LOCALE_STIME, u":"},
      {0x409, LOCALE_SGROUPING, u"3;0"},
      {0x439, LOCALE_SGROUPING, u"3;2;0"},
      {0x409, LOCALE_IMEASURE, u"1"},
      {0x809, LOCALE_IMEASURE, u"0"},
      {0x419, LOCALE_IDEFAULTANSICODEPAGE, u"1251"},
      {0x419, LOCALE_IDEFAULTCODEPAGE, u"866"},
      {0x804, LOCALE_IDEFAULTANSICODEPAGE, u"936"},
      {0x413, LOCALE_SNEGATIVESIGN, u"-"},
      {0x407, LOCALE_IDIGITS, u"2"},
      {0x407, LOCALE_ILZERO, u"1"},
      {0x407, LOCALE_INEGNUMBER, u"1"},
      {0x816, LOCALE_SNAME, u"pt-PT"},
      {0x0A, LOCALE_SNAME, u"es-ES"},         // a neutral language: its first locale
      {0x10407, LOCALE_SNAME, u"de-DE"},      // the sort id does not matter
      {LOCALE_INVARIANT, LOCALE_SDECIMAL, u"."},
  };
  // The hex LCID and the item code go into the failure message, because the expected text alone
  // cannot tell the cases apart.
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(c.expect), Info(c.lcid, c.item))
        << std::hex << c.lcid << " item " << c.item;

  // The three-letter names of the string table's languages, in its order.
  const LCID columns[] = {0x409, 0x411, 0x407, 0x40A, 0x40C, 0x804, 0x404, 0x406, 0x40B,
                          0x410, 0x412, 0x413, 0x414, 0x416, 0x816, 0x419, 0x41D, 0xC0A, 0x809};
  // These abbreviations match the columns array entry for entry; the loop walks both by index.
  const char16_t* abbrevs[] = {u"ENU", u"JPN", u"DEU", u"ESP", u"FRA", u"CHS", u"CHT",
                               u"DAN", u"FIN", u"ITA", u"KOR", u"NLD", u"NOR", u"PTB",
                               u"PTG", u"RUS", u"SVE", u"ESN", u"ENG"};
  for (size_t i = 0; i < std::size(columns); ++i) {
    EXPECT_EQ(std::u16string(abbrevs[i]), Info(columns[i], LOCALE_SABBREVLANGNAME));
    // Each of these locales must also be reported as supported.
    EXPECT_TRUE(IsValidLocale(columns[i], LCID_SUPPORTED)) << columns[i];
  }
}

TEST_F(LocaleChoice, LocaleInfoSizesNumbersAndErrors) {
  // "English (United States)": 23 characters and the terminator.
  EXPECT_EQ(24, GetLocaleInfoW(0x409, LOCALE_SLANGUAGE, nullptr, 0));
  WCHAR out[24];
  std::fill(std::begin(out), std::end(out), u'#');
  SetLastError(0);
  // 23 units is one short of the 24 needed, so the call fails and writes nothing; out[0] keeps its
  // '#'.
  EXPECT_EQ(0, GetLocaleInfoW(0x409, LOCALE_SLANGUAGE, out, 23));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(u'#', out[0]);
  EXPECT_EQ(24, GetLocaleInfoW(0x409, LOCALE_SLANGUAGE, out, 24));

  // Numbers as a DWORD in the first two characters.
  const struct {
    LCID lcid;
    LCTYPE item;
    DWORD expect;
  } numbers[] = {{0x40A, LOCALE_ILANGUAGE, 0x40A},
                 {0x407, LOCALE_ICOUNTRY, 49},
                 {0x411, LOCALE_IDEFAULTANSICODEPAGE, 932},
                 {0x409, LOCALE_IMEASURE | LOCALE_NOUSEROVERRIDE, 1}};
  for (const auto& n : numbers) {
    DWORD value = 0;
    // With LOCALE_RETURN_NUMBER the size is counted in WCHARs. Two WCHARs are the four bytes of a
    // DWORD, so the call writes the value as binary and returns 2.
    EXPECT_EQ(2, GetLocaleInfoW(n.lcid, n.item | LOCALE_RETURN_NUMBER,
                                reinterpret_cast<LPWSTR>(&value), 2));
    EXPECT_EQ(n.expect, value) << n.item;
  }
  // The size query for a numeric result is likewise 2.
  EXPECT_EQ(2, GetLocaleInfoW(0x409, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, nullptr, 0));

  const struct {
    LCID lcid;
    LCTYPE type;
    LPWSTR data;
    int size;
    DWORD error;
  } failures[] = {
      {0x1234, LOCALE_SDECIMAL, out, 24, ERROR_INVALID_PARAMETER},  // unknown locale
      {0x409, 0x9999, out, 24, ERROR_INVALID_FLAGS},                // unknown item
      {0x409, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, out, 24, ERROR_INVALID_FLAGS},
      {0x409, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, out, 1, ERROR_INSUFFICIENT_BUFFER},
      {0x409, LOCALE_SDECIMAL, nullptr, 24, ERROR_INVALID_PARAMETER},
      {0x409, LOCALE_SDECIMAL, out, -1, ERROR_INVALID_PARAMETER},
  };
  for (const auto& f : failures) {
    SetLastError(0);
    EXPECT_EQ(0, GetLocaleInfoW(f.lcid, f.type, f.data, f.size)) << f.type;
    EXPECT_EQ(f.error, GetLastError()) << f.type;
  }
  EXPECT_FALSE(IsValidLocale(0x1234, LCID_SUPPORTED));
  // LOCALE_USER_DEFAULT is a pseudo-locale: other calls accept it, but it is not valid in itself.
  // Flags of 0 are refused as well.
  EXPECT_FALSE(IsValidLocale(LOCALE_USER_DEFAULT, LCID_SUPPORTED));
  EXPECT_FALSE(IsValidLocale(0x409, 0));
}

TEST_F(LocaleChoice, ChoiceFromTheEnvironment) {
  const struct {
    const char* all;
    const char* messages;
    const char* numeric;
    const char* lang;
    LANGID ui;
    LCID user;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, 0x409, 0x409},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", 0x407, 0x407},
      {nullptr, nullptr, nullptr, "pt_PT", 0x816, 0x816},
      {nullptr, nullptr, nullptr, "pt_BR.UTF-8", 0x416, 0x416},
      {nullptr, nullptr, nullptr, "zh_TW.Big5", 0x404, 0x404},
      {nullptr, nullptr, nullptr, "es_ES@euro", 0xC0A, 0xC0A},
      {nullptr, nullptr, nullptr, "nb_NO.UTF-8", 0x414, 0x414},
      {nullptr, nullptr, nullptr, "fr_CA.UTF-8", 0x40C, 0x40C},  // known language only
      {nullptr, nullptr, nullptr, "C", 0x409, 0x409},
      {nullptr, nullptr, nullptr, "POSIX", 0x409, 0x409},
      {nullptr, nullptr, nullptr, "xx_YY", 0x409, 0x409},
      {nullptr, nullptr, nullptr, "", 0x409, 0x409},
      {nullptr, "ja_JP.UTF-8", nullptr, "en_GB.UTF-8", 0x411, 0x809},
      {nullptr, nullptr, "ru_RU.UTF-8", "en_US.UTF-8", 0x409, 0x419},
      {"sv_SE.UTF-8", "ja_JP", "ru_RU", "de_DE", 0x41D, 0x41D},
      {"", "ja_JP", "ru_RU", "de_DE", 0x411, 0x419},  // an empty variable is unset
  };
  // In these cases the UI language comes from LC_ALL, then LC_MESSAGES, then LANG, and the user
  // locale from LC_ALL, then LC_NUMERIC, then LANG. An unknown, C, POSIX or empty name falls back
  // to 0x409.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-")
                                      << " " << (c.numeric ? c.numeric : "-") << " "
                                      << (c.lang ? c.lang : "-"));
    SetVariables(c.all, c.messages, c.numeric, c.lang);
    EXPECT_EQ(c.ui, GetUserDefaultUILanguage());
    EXPECT_EQ(c.user, GetUserDefaultLCID());
    // The default LANGID is always the language part of the default LCID.
    EXPECT_EQ(LANGIDFROMLCID(c.user), GetUserDefaultLangID());
  }

  // The system's choice follows LC_ALL or LANG; the user default locale
  // feeds LOCALE_USER_DEFAULT.
  SetVariables(nullptr, nullptr, "de_DE", "ko_KR.UTF-8");
  // LC_NUMERIC is ignored here: the system locale comes from LANG, giving KOR, while the user
  // locale comes from LC_NUMERIC, giving DEU.
  EXPECT_EQ(0x412u, GetSystemDefaultLCID());
  EXPECT_EQ(0x412, GetSystemDefaultUILanguage());
  EXPECT_EQ(u"KOR", Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME));
  EXPECT_EQ(u"DEU", Info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME));
}

TEST_F(LocaleChoice, SeamsOverrideTheEnvironment) {
  SetVariables(nullptr, nullptr, nullptr, "de_DE.UTF-8");
  // The explicit user locale, UI language and system locale override LANG until they are reset
  // with zero.
  ASSERT_TRUE(platform::SetUserLocale(0x40C, 0x411));
  ASSERT_TRUE(platform::SetSystemLocale(0x419));
  EXPECT_EQ(0x40Cu, GetUserDefaultLCID());
  EXPECT_EQ(0x411, GetUserDefaultUILanguage());
  EXPECT_EQ(0x419u, GetSystemDefaultLCID());
  EXPECT_EQ(u"FRA", Info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME));
  EXPECT_EQ(u"RUS", Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME));

  // Both an unknown locale and a pseudo-locale are refused, and the earlier choice is kept.
  EXPECT_FALSE(platform::SetUserLocale(0x1234, 0));
  EXPECT_FALSE(platform::SetUserLocale(LOCALE_USER_DEFAULT, 0));
  EXPECT_EQ(0x40Cu, GetUserDefaultLCID());  // unchanged by the refusals
  ASSERT_TRUE(platform::SetUserLocale(0, 0));
  ASSERT_TRUE(platform::SetSystemLocale(0));
  // After the reset, the user and system defaults follow LANG=de_DE.UTF-8 again.
  EXPECT_EQ(0x407u, GetUserDefaultLCID());
  EXPECT_EQ(0x407u, GetSystemDefaultLCID());

  // A user override of one item, e.g. equal separators; LOCALE_NOUSEROVERRIDE
  // reads the table.
  ASSERT_TRUE(platform::SetLocaleOverride(0x407, LOCALE_STHOUSAND, u","));
  // The user default is 0x407 here, so LOCALE_USER_DEFAULT reads the override.
  EXPECT_EQ(u",", Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND));
  EXPECT_EQ(u".", Info(0x407, LOCALE_STHOUSAND | LOCALE_NOUSEROVERRIDE));
  // With the override, both separators are ',', so 1234.5 is formatted as "1,234,50".
  // LOCALE_NOUSEROVERRIDE goes back to the table's '.'.
  EXPECT_EQ(u"1,234,50", Number(0x407, u"1234.5", nullptr));
  EXPECT_EQ(u"1.234,50", Number(0x407, u"1234.5", nullptr, LOCALE_NOUSEROVERRIDE));
  ASSERT_TRUE(platform::SetLocaleOverride(0x407, LOCALE_IDIGITS, u"1"));
  DWORD digits = 0;
  // Overrides apply to numeric reads as well: the text "1" comes back as the DWORD 1.
  GetLocaleInfoW(0x407, LOCALE_IDIGITS | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&digits),
                 2);
  EXPECT_EQ(1u, digits);
  // A null value removes the override, and the table value shows through again.
  ASSERT_TRUE(platform::SetLocaleOverride(0x407, LOCALE_STHOUSAND, nullptr));
  EXPECT_EQ(u".", Info(0x407, LOCALE_STHOUSAND));
  // An override is refused for an unknown item or an unknown locale.
  EXPECT_FALSE(platform::SetLocaleOverride(0x407, 0x9999, u"x"));
  EXPECT_FALSE(platform::SetLocaleOverride(0x1234, LOCALE_STHOUSAND, u"x"));
}

TEST_F(LocaleChoice, ThreadLocaleAndUILanguageBelongToTheThread) {
  ASSERT_TRUE(platform::SetUserLocale(0x407, 0x407));
  // The checks run on a fresh thread, so changing its thread locale and UI language cannot affect
  // the main thread or later tests.
  std::thread([] {
    // A new thread starts with the user default locale.
    EXPECT_EQ(0x407u, GetThreadLocale());
    EXPECT_TRUE(SetThreadLocale(0x10407));
    EXPECT_EQ(0x10407u, GetThreadLocale());  // kept with its sort id
    EXPECT_TRUE(SetThreadLocale(LOCALE_SYSTEM_DEFAULT));
    // LOCALE_SYSTEM_DEFAULT is resolved to the actual system LCID rather than stored as the
    // pseudo-value.
    EXPECT_EQ(GetSystemDefaultLCID(), GetThreadLocale());
    SetLastError(0);
    EXPECT_FALSE(SetThreadLocale(0x1234));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    EXPECT_EQ(0x407, GetThreadUILanguage());
    // SetThreadUILanguage returns the language now in effect, or 0 if it refuses.
    EXPECT_EQ(0x411, SetThreadUILanguage(0x411));
    EXPECT_EQ(0x411, GetThreadUILanguage());
    // A thread created by this one still starts from the user's defaults, not from this thread's
    // settings.
    std::thread([] {
      EXPECT_EQ(0x407u, GetThreadLocale());
      EXPECT_EQ(0x407, GetThreadUILanguage());
    }).join();
    EXPECT_EQ(0, SetThreadUILanguage(0x1234));
    EXPECT_EQ(0x411, GetThreadUILanguage());
    // Zero clears the thread's own choice and returns the user's UI language.
    EXPECT_EQ(0x407, SetThreadUILanguage(0));  // back to the user's
    EXPECT_EQ(0x407, GetThreadUILanguage());
  }).join();
}

TEST_F(LocaleChoice, NumberFormatFromTheLocale) {
  const struct {
    LCID lcid;
    const char16_t* value;
    const char16_t* expect;
  } cases[] = {
      {0x409, u"1234567.891", u"1,234,567.89"},
      {0x409, u"-1234.5", u"-1,234.50"},
      {0x409, u"999", u"999.00"},
      {0x409, u"0.125", u"0.13"},      // half away from zero, on the digits
      {0x409, u"-0.125", u"-0.13"},
      {0x409, u"0.124999", u"0.12"},
      {0x409, u"9.995", u"10.00"},
      {0x409, u"999999.999", u"1,000,000.00"},
      {0x409, u"-0.001", u"0.00"},     // no sign on a zero result
      {0x409, u"-0", u"0.00"},
      {0x409, u".5", u"0.50"},
      {0x409, u"5.", u"5.00"},
      {0x409, u"000123", u"123.00"},
      {0x407, u"1234567.5", u"1.234.567,50"},
      {0x40C, u"-1234567", u"-1\u00A0234\u00A0567,00"},
      {0x439, u"123456789", u"12,34,56,789.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(c.expect), Number(c.lcid, c.value)) << platform::ToUtf8(c.value);

  // A grouping text without the final 0 makes one group only.
  ASSERT_TRUE(platform::SetLocaleOverride(0x409, LOCALE_SGROUPING, u"3"));
  // "3;0" repeats groups of three all the way. Plain "3" makes one group at the right and leaves
  // the rest ungrouped: "123456,789.00".
  EXPECT_EQ(u"123456,789.00", Number(0x409, u"123456789"));
}

TEST_F(LocaleChoice, NumberFormatFromARecord) {
  // The separators are writable arrays because NUMBERFMTW takes non-const pointers.
  WCHAR point[] = u".", comma[] = u",", apostrophe[] = u"'", arrow[] = u"<>";
  const struct {
    NUMBERFMTW format;
    const char16_t* value;
    const char16_t* expect;
  } cases[] = {
      {{0, 1, 3, point, comma, 1}, u"1234.5", u"1,235"},
      {{2, 1, 0, point, comma, 1}, u"1234567", u"1234567.00"},
      {{0, 1, 32, point, comma, 1}, u"123456789", u"12,34,56,789"},
      {{0, 1, 30, point, comma, 1}, u"123456789", u"123456,789"},
      {{3, 1, 3, arrow, apostrophe, 1}, u"1234567.0005", u"1'234'567<>001"},
      {{2, 0, 3, point, comma, 1}, u"0.5", u".50"},
      {{2, 0, 3, point, comma, 1}, u"0", u".00"},
      {{0, 0, 3, point, comma, 1}, u"0.2", u"0"},
      {{1, 1, 3, point, comma, 0}, u"-1.5", u"(1.5)"},
      {{1, 1, 3, point, comma, 2}, u"-1.5", u"- 1.5"},
      {{1, 1, 3, point, comma, 3}, u"-1.5", u"1.5-"},
      {{1, 1, 3, point, comma, 4}, u"-1234.5", u"1,234.5 -"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(c.expect), Number(0x409, c.value, &c.format)) << platform::ToUtf8(c.value);
}

TEST_F(LocaleChoice, NumberFormatRefusesBadInput) {
  WCHAR point[] = u".", comma[] = u",";
  // Only optional '-' digits, and optional '.' digits, are accepted, with at least one digit. Any
  // other sign, space, exponent, group separator or extra point is refused.
  for (const char16_t* bad : {u"", u"-", u".", u"1.2.3", u"+1", u" 1", u"1e5", u"1,000", u"--1",
                              u"1-"}) {
    SetLastError(0);
    WCHAR out[32];
    EXPECT_EQ(0, GetNumberFormatW(0x409, 0, bad, nullptr, out, 32)) << platform::ToUtf8(bad);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError()) << platform::ToUtf8(bad);
  }
  const NUMBERFMTW good = {2, 1, 3, point, comma, 1};
  // A NegativeOrder of 5 is past the last order the record allows.
  const NUMBERFMTW bad_order = {2, 1, 3, point, comma, 5};
  const NUMBERFMTW no_separator = {2, 1, 3, nullptr, comma, 1};
  WCHAR out[8];
  const struct {
    LCID lcid;
    DWORD flags;
    const WCHAR* value;
    const NUMBERFMTW* format;
    int size;
    DWORD error;
  } failures[] = {
      {0x409, 0, nullptr, nullptr, 8, ERROR_INVALID_PARAMETER},
      {0x1234, 0, u"1", nullptr, 8, ERROR_INVALID_PARAMETER},
      {0x409, 0, u"1", &bad_order, 8, ERROR_INVALID_PARAMETER},
      {0x409, 0, u"1", &no_separator, 8, ERROR_INVALID_PARAMETER},
      {0x409, LOCALE_NOUSEROVERRIDE, u"1", &good, 8, ERROR_INVALID_FLAGS},
      {0x409, 0x10, u"1", nullptr, 8, ERROR_INVALID_FLAGS},
      {0x409, 0, u"1234", nullptr, 8, ERROR_INSUFFICIENT_BUFFER},  // "1,234.00" + terminator
  };
  for (const auto& f : failures) {
    SetLastError(0);
    EXPECT_EQ(0, GetNumberFormatW(f.lcid, f.flags, f.value, f.format, out, f.size));
    EXPECT_EQ(f.error, GetLastError());
  }
  WCHAR fits[9];
  EXPECT_EQ(9, GetNumberFormatW(0x409, 0, u"1234", nullptr, fits, 9));
  EXPECT_EQ(u"1,234.00", std::u16string(fits));
}

}  // namespace
