// CP_ACP is UTF-8 here. A file name on this system is any bytes, so the
// conversion is lossless both ways: a byte that is not part of a valid
// UTF-8 sequence becomes the lone surrogate U+DC80..U+DCFF that carries it
// (U+DC00 + byte, as Python's surrogateescape), and that surrogate becomes
// the byte again. Other lone surrogates become U+FFFD.
#include "platform/posix/os.h"

namespace {

const char32_t replacement = 0xFFFD;
const char32_t escaped_byte_base = 0xDC00;

bool is_escaped_byte(char32_t c) {
    return c >= escaped_byte_base + 0x80 && c <= escaped_byte_base + 0xFF;
}

// Decodes one UTF-8 sequence at s (n bytes left); returns the bytes used.
// A byte that starts no valid sequence is escaped alone.
int decode_utf8(const unsigned char *s, int n, char32_t *out) {
    unsigned char c = s[0];
    int length;
    char32_t value;
    if (c < 0x80) {
        *out = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2;
        value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        value = c & 0x07;
    } else {
        *out = escaped_byte_base + c;
        return 1;
    }
    if (n < length) {
        *out = escaped_byte_base + c;
        return 1;
    }
    for (int i = 1; i < length; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            *out = escaped_byte_base + c;
            return 1;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *out = escaped_byte_base + c;
        return 1;
    }
    *out = value;
    return length;
}

// Decodes one UTF-16 code point at s (n units left); returns the units used.
// A lone surrogate that carries a byte is kept for the caller to undo.
int decode_utf16(const WCHAR *s, int n, char32_t *out) {
    char32_t c = s[0];
    if (c >= 0xD800 && c <= 0xDBFF && n > 1 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
        *out = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
        return 2;
    }
    *out = (c >= 0xD800 && c <= 0xDFFF && !is_escaped_byte(c)) ? replacement : c;
    return 1;
}

} // namespace

// With target_units 0 nothing is written and the units needed are returned, so a caller can size
// its buffer first. A terminator is written just when the source range includes one, as it does
// for a negative length.
int MultiByteToWideChar(UINT, DWORD, LPCSTR source, int source_length, LPWSTR target,
                        int target_units) {
    if (!source || source_length == 0 || target_units < 0 || (target_units > 0 && !target))
        return 0;
    const auto *s = reinterpret_cast<const unsigned char *>(source);
    int n = source_length;
    if (n < 0) {
        n = 0;
        while (s[n])
            n++;
        n++; // the terminator is converted too
    }
    int written = 0;
    for (int i = 0; i < n;) {
        char32_t cp;
        i += decode_utf8(s + i, n - i, &cp);
        int units = cp >= 0x10000 ? 2 : 1;
        if (target_units > 0) {
            // Room is checked for the whole code point, so a surrogate pair is never split at the
            // end of the target.
            if (written + units > target_units)
                return 0;
            if (units == 2) {
                // The reverse of decode_utf16: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
                // D83D and lower ten bits 0x200 give DE00.
                target[written] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
                target[written + 1] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                target[written] = static_cast<WCHAR>(cp);
            }
        }
        written += units;
    }
    return written;
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR source, int source_length, char *target,
                        int target_bytes, LPCSTR, BOOL *used_default_char) {
    if (used_default_char)
        *used_default_char = FALSE;
    if (!source || source_length == 0 || target_bytes < 0 || (target_bytes > 0 && !target))
        return 0;
    int n = source_length;
    if (n < 0) {
        n = 0;
        while (source[n])
            n++;
        n++;
    }
    int written = 0;
    for (int i = 0; i < n;) {
        char32_t cp;
        i += decode_utf16(source + i, n - i, &cp);
        unsigned char bytes[4];
        int length;
        if (is_escaped_byte(cp)) {
            bytes[0] = static_cast<unsigned char>(cp - escaped_byte_base);
            length = 1;
        } else if (cp < 0x80) {
            bytes[0] = static_cast<unsigned char>(cp);
            length = 1;
        } else if (cp < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            length = 2;
        } else if (cp < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            length = 4;
        }
        if (target_bytes > 0) {
            if (written + length > target_bytes)
                return 0;
            for (int b = 0; b < length; b++)
                target[written + b] = static_cast<char>(bytes[b]);
        }
        written += length;
    }
    return written;
}
