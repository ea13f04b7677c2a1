/*
 * Wraps a name between U+2068 and U+2069; a null name gives just the two marks.
 */
#include "Sfx/SfxMarkedName.h"

std::u16string SfxMarkedName(LPCWSTR name) {
  std::u16string marked = u"\u2068";
  if (name) marked += name;
  return marked + u"\u2069";
}
