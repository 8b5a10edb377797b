// The text attributes of an ASF file's header as the file holds them:
// the Content Description Object's fields under their ASF names, and the
// Extended Content Description Object's text descriptors by name. Read
// straight from the bytes, so that a test sees the names the file has,
// not the keys FFmpeg's demuxer renames them to.
#ifndef TESSRA_TESTS_FFMPEG_ASF_ATTRIBUTES_H
#define TESSRA_TESTS_FFMPEG_ASF_ATTRIBUTES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace asf {

struct text_attribute {
    std::string name;
    std::u16string value;   // up to its terminator
    size_t value_bytes = 0; // as stored, the terminator included
};

namespace detail {

inline const uint8_t header_object[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const uint8_t content_description[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const uint8_t extended_content_description[16] = {
    0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

inline uint64_t le(const uint8_t *p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; i--)
        value = value << 8 | p[i];
    return value;
}

inline std::u16string text(const uint8_t *p, size_t bytes) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        char16_t unit = static_cast<char16_t>(le(p + i, 2));
        if (unit == 0)
            break;
        out.push_back(unit);
    }
    return out;
}

inline std::string ascii(const std::u16string &text) {
    return std::string(text.begin(), text.end());
}

// Reads `bytes` bytes at `at` of the body, or fails.
struct reader {
    const uint8_t *body;
    size_t size;
    size_t at = 0;
    bool ok = true;
    const uint8_t *take(size_t bytes) {
        if (!ok || size - at < bytes) {
            ok = false;
            return nullptr;
        }
        const uint8_t *p = body + at;
        at += bytes;
        return p;
    }
};

inline void content_fields(reader r, std::vector<text_attribute> &out) {
    static const char *names[] = {"Title", "Author", "Copyright", "Description", "Rating"};
    size_t lengths[5];
    for (size_t &length : lengths) {
        const uint8_t *p = r.take(2);
        length = p ? static_cast<size_t>(le(p, 2)) : 0;
    }
    for (int i = 0; i < 5 && r.ok; i++) {
        const uint8_t *p = r.take(lengths[i]);
        if (p && lengths[i] > 0)
            out.push_back({names[i], text(p, lengths[i]), lengths[i]});
    }
}

inline void descriptors(reader r, std::vector<text_attribute> &out) {
    const uint8_t *p = r.take(2);
    size_t count = p ? static_cast<size_t>(le(p, 2)) : 0;
    for (size_t i = 0; i < count && r.ok; i++) {
        const uint8_t *n = r.take(2);
        size_t name_bytes = n ? static_cast<size_t>(le(n, 2)) : 0;
        const uint8_t *name = r.take(name_bytes);
        const uint8_t *kind = r.take(2);
        const uint8_t *v = r.take(2);
        size_t value_bytes = v ? static_cast<size_t>(le(v, 2)) : 0;
        const uint8_t *value = r.take(value_bytes);
        if (value && le(kind, 2) == 0) // a Unicode string
            out.push_back({ascii(text(name, name_bytes)), text(value, value_bytes), value_bytes});
    }
}

} // namespace detail

// Every text attribute of the header, in the order the file holds them;
// empty when the bytes do not start with an ASF header.
inline std::vector<text_attribute> text_attributes(const std::vector<uint8_t> &file) {
    using namespace detail;
    std::vector<text_attribute> out;
    if (file.size() < 30 || std::memcmp(file.data(), header_object, 16) != 0)
        return out;
    size_t header_size = static_cast<size_t>(le(file.data() + 16, 8));
    size_t end = header_size < file.size() ? header_size : file.size();
    for (size_t at = 30; at + 24 <= end;) {
        const uint8_t *object = file.data() + at;
        size_t size = static_cast<size_t>(le(object + 16, 8));
        if (size < 24 || size > end - at)
            break;
        reader body = {object + 24, size - 24};
        if (std::memcmp(object, content_description, 16) == 0)
            content_fields(body, out);
        else if (std::memcmp(object, extended_content_description, 16) == 0)
            descriptors(body, out);
        at += size;
    }
    return out;
}

} // namespace asf

#endif
