/*
 * Formats strings and doubles as JSON values, each returned as a complete token that callers join
 * with their own keys, commas and brackets.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string json_string(const std::string &text) {
    std::string out = "\"";
    // Unsigned, because a signed char would make the bytes of multibyte UTF-8 negative and send
    // them into the control character branch.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string json_number(double value) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(value))
        return "null";
    // The shortest of the usual precisions that reads back as the same number.
    char text[32];
    // 0.1 stops at 15 digits and prints as 0.1; a third needs 16.
    for (int digits : {15, 16, 17}) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}
