// Entry-name patterns.
#include "Sfx/ArchivePattern.h"

#include "Sfx/ArchivePath.h"
#include "platform/kernel/locale.h"

namespace {

// Compares exactly the given number of units on each side, so neither text needs a terminator at
// that point; case is ignored unless asked otherwise.
bool Equal(LPCWSTR a, int a_len, LPCWSTR b, int b_len, bool ignore_case = true) {
  return platform::CompareText(a, static_cast<size_t>(a_len), b, static_cast<size_t>(b_len),
                               ignore_case) == 0;
}

bool EndsWith(LPCWSTR name, const tARCPATTERN& p) {
  int n = static_cast<int>(platform::WStrLen(name));
  // The length check keeps name + n - p.length from pointing before the name: with "a.txt" and
  // ".txt", n is 5 and the compared tail starts at unit 1.
  return n >= p.length && Equal(name + n - p.length, p.length, p.text, p.length);
}

bool BeginsWith(LPCWSTR name, const tARCPATTERN& p) {
  int n = static_cast<int>(platform::WStrLen(name));
  return n >= p.length && Equal(name, p.length, p.text, p.length);
}

bool Is(LPCWSTR name, const tARCPATTERN& p, bool ignore_case = true) {
  int n = static_cast<int>(platform::WStrLen(name));
  return Equal(name, n, p.text, p.length, ignore_case);
}

}  // namespace

bool ArcParsePattern(LPCWSTR pattern, tARCPATTERN* out) {
  int n = pattern ? static_cast<int>(platform::WStrLen(pattern)) : 0;
  // Null, empty and one-unit patterns, including a lone "*", are refused.
  if (n <= 1) return false;
  *out = {ArcPatternKind::kExact, pattern, n};
  // A leading "*" wins over a trailing one, so "*ab*" is a suffix pattern with text "ab*" of
  // length 3.
  if (n == 3 && pattern[0] == u'*' && pattern[1] == u'.' && pattern[2] == u'*')
    *out = {ArcPatternKind::kAll, pattern, 0};
  else if (pattern[0] == u'*')
    *out = {ArcPatternKind::kSuffix, pattern + 1, n - 1};
  else if (pattern[n - 1] == u'*')
    *out = {ArcPatternKind::kPrefix, pattern, n - 1};
  return true;
}

bool ArcPatternMatches(const tARCPATTERN& p, LPCWSTR name) {
  if (!name) return false;
  LPCWSTR file = ArcFileNamePart(name);
  switch (p.kind) {
    case ArcPatternKind::kAll:
      return true;
    case ArcPatternKind::kSuffix:
      // Each non-trivial kind is tried on the whole name, then on its file-name part.
      return EndsWith(name, p) || EndsWith(file, p);
    case ArcPatternKind::kPrefix:
      return BeginsWith(name, p) || BeginsWith(file, p);
    case ArcPatternKind::kExact:
      return Is(name, p) || Is(file, p);
  }
  return false;
}

bool ArcPatternIsNameInCase(const tARCPATTERN& p, LPCWSTR name) {
  // This is the case-sensitive test that PickExact prefers over a case-blind match.
  return name && p.kind == ArcPatternKind::kExact && Is(name, p, false);
}
