// UTF-16 (the platform's texts) to UTF-8 (names and texts on this system)
// and back. Unpaired surrogates and malformed UTF-8 become U+FFFD.
#ifndef TESSRA_RUNTIMES_COMMON_UTF_H
#define TESSRA_RUNTIMES_COMMON_UTF_H

#include "wmsdk/wmsdk.h"

#include <string>

namespace wmrt {

std::string utf8(const std::u16string &text);
std::string utf8(const WCHAR *text); // "" for null

// A file name from the platform's UTF-16 as the bytes of the path: as
// utf8, but a lone surrogate U+DC80..U+DCFF is the byte it carries (the
// platform layer's conversion turns a name's bytes that are not UTF-8
// into those), so that every name on this system can be opened.
std::string path_of(const WCHAR *name); // "" for null
std::u16string utf16_of(const std::string &text);
std::u16string utf16_of(const WCHAR *text); // up to its terminator; "" for null

} // namespace wmrt

#endif
