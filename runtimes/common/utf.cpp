/*
 * Converts text both ways between UTF-16 and UTF-8, one code point at a time and with no state
 * kept between calls. The UTF-8 writers share one encoder, whose flag matters only for lone
 * surrogates, and the pointer overloads first copy into a string, which turns null into empty
 * text.
 */
#include "utf.h"

namespace wmrt {

namespace {

// UTF-16 as UTF-8; with escaped_bytes, U+DC80..U+DCFF alone as its byte.
std::string utf8_of(const std::u16string &text, bool escaped_bytes) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step of i keeps the
            // low half from being read again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (escaped_bytes && c >= 0xDC80 && c <= 0xDCFF) {
            // U+DCE9 becomes the single byte E9; going on to the encoder would write a multi-byte
            // sequence and change the file name.
            out += static_cast<char>(c - 0xDC00);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

std::string utf8(const std::u16string &text) {
    return utf8_of(text, false);
}

std::string path_of(const WCHAR *name) {
    return utf8_of(utf16_of(name), true);
}

std::u16string utf16_of(const WCHAR *text) {
    std::u16string out;
    if (text)
        while (*text)
            out += *text++;
    return out;
}

std::string utf8(const WCHAR *text) {
    return utf8(utf16_of(text));
}

std::u16string utf16_of(const std::string &text) {
    std::u16string out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char32_t c = s[i];
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (c >= 0x80 && i + length <= n) {
            // The mask drops the lead byte's length bits: C3 A9 starts as 3, then (3 << 6) | 0x29
            // gives U+00E9.
            c &= length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
            for (int k = 1; k < length; k++)
                c = (c << 6) | (s[i + k] & 0x3F);
        } else if (c >= 0x80) {
            // A sequence cut off by the end advances one byte only, so a final E2 82 yields two
            // U+FFFD.
            c = 0xFFFD;
            length = 1;
        }
        i += length;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace wmrt
