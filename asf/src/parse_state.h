// What the object parsers of one header share while it is walked.
#ifndef TESSRA_ASF_PARSE_STATE_H
#define TESSRA_ASF_PARSE_STATE_H

#include "asf/cursor.h"
#include "asf/header.h"

namespace asf {

// Values given for a stream number by objects that may come before the
// stream's own properties: kept here, given to the stream at the end.
struct stream_values {
    bool extended = false;
    uint32_t extended_bitrate = 0;
    uint64_t time_per_frame = 0;
    bool has_bitrate = false;
    uint32_t bitrate = 0;
};

struct parse_state {
    header &out;
    const uint8_t *file_start; // offsets are from here
    stream_values values[128];
};

// One object's data after its 24-byte head, and where the object starts.
using object_parser = void (*)(cursor data, uint64_t offset, parse_state &state);

struct object_handler {
    const guid *id;
    object_parser parse;
};

// Parses each whole object of `objects` with the handler of its GUID;
// stops at the first object whose size does not fit what is left.
void walk_objects(cursor objects, const object_handler *table, size_t entries, parse_state &state);

// The objects of texts (texts.cpp).
void parse_codec_list(cursor data, uint64_t offset, parse_state &state);
void parse_content_description(cursor data, uint64_t offset, parse_state &state);
void parse_extended_content_description(cursor data, uint64_t offset, parse_state &state);
void parse_metadata(cursor data, uint64_t offset, parse_state &state);

} // namespace asf

#endif
