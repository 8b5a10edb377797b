// The header's objects of texts: the codec list and the attributes.
#include "parse_state.h"

#include <cstdio>

namespace asf {
namespace {

void append_utf8(std::string &text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// `units` UTF-16 units as UTF-8; unpaired surrogates become U+FFFD, and
// nulls (the terminating one or any other) are no text.
std::string utf16_to_utf8(cursor &c, size_t units) {
    std::string text;
    for (size_t i = 0; i < units && c.ok; i++) {
        uint32_t code = c.u16();
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
            uint32_t low = c.u16();
            i++;
            code = low >= 0xDC00 && low < 0xE000
                       ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                       : 0xFFFD;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code != 0)
            append_utf8(text, code);
    }
    return text;
}

void add_attribute(header &out, uint16_t stream, std::string name, std::string value) {
    if (out.attributes.size() < max_attributes)
        out.attributes.push_back({stream, std::move(name), std::move(value)});
}

// An attribute's value as text: strings as they are, numbers in decimal,
// a GUID in its usual form, other data by its size.
std::string attribute_value(cursor &c, uint16_t type, uint32_t length) {
    if (length > c.left) {
        c.skip(length);
        return "";
    }
    cursor value = c.part(length);
    switch (type) {
    case 0:
        return utf16_to_utf8(value, length / 2u);
    case 2: // BOOL: 4 bytes, or 2 in the metadata objects
        return value.number(length >= 4 ? 4 : length) ? "true" : "false";
    case 3:
    case 4:
    case 5:
        if (length == 2 || length == 4 || length == 8)
            return std::to_string(value.number(length));
        break;
    case 6:
        if (length == 16) {
            char text[40];
            const uint8_t *g = value.at;
            std::snprintf(text, sizeof text,
                          "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                          g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11],
                          g[12], g[13], g[14], g[15]);
            return text;
        }
        break;
    }
    return "(" + std::to_string(length) + " bytes)";
}

} // namespace

void parse_codec_list(cursor c, uint64_t, parse_state &state) {
    c.skip(16);
    uint32_t count = c.u32();
    for (uint32_t i = 0; i < count && c.ok && state.out.codecs.size() < max_codecs; i++) {
        codec entry;
        entry.type = c.u16();
        entry.name = utf16_to_utf8(c, c.u16());
        entry.description = utf16_to_utf8(c, c.u16());
        c.skip(c.u16()); // codec information
        if (c.ok)
            state.out.codecs.push_back(std::move(entry));
    }
}

// The five texts of the content description, in their fixed order.
void parse_content_description(cursor c, uint64_t, parse_state &state) {
    static const char *const names[] = {"Title", "Author", "Copyright", "Description", "Rating"};
    uint16_t lengths[5];
    for (uint16_t &length : lengths)
        length = c.u16();
    for (int i = 0; i < 5 && c.ok; i++) {
        std::string text = utf16_to_utf8(c, lengths[i] / 2u);
        c.skip(lengths[i] % 2u);
        if (c.ok && lengths[i] > 0)
            add_attribute(state.out, 0, names[i], text);
    }
}

void parse_extended_content_description(cursor c, uint64_t, parse_state &state) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        uint16_t name_length = c.u16();
        std::string name = utf16_to_utf8(c, name_length / 2u);
        c.skip(name_length % 2u);
        uint16_t type = c.u16();
        uint16_t length = c.u16();
        std::string value = attribute_value(c, type, length);
        if (c.ok)
            add_attribute(state.out, 0, name, value);
    }
}

// The metadata and metadata library objects: attributes of the file
// (stream 0) or of one stream.
void parse_metadata(cursor c, uint64_t, parse_state &state) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        c.u16(); // language list index (reserved in the metadata object)
        uint16_t stream = c.u16() & 0x7F;
        uint16_t name_length = c.u16();
        uint16_t type = c.u16();
        uint32_t length = c.u32();
        std::string name = utf16_to_utf8(c, name_length / 2u);
        c.skip(name_length % 2u);
        std::string value = attribute_value(c, type, length);
        if (c.ok)
            add_attribute(state.out, stream, name, value);
    }
}

} // namespace asf
