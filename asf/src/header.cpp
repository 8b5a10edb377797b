/*
 * Turns the bytes at the start of an ASF file into one header record. parse_header settles the
 * status and how many bytes may be parsed, then walk_objects matches each object's GUID against a
 * table of handlers, which write through a shared parse_state and may walk nested objects the same
 * way. Values keyed by stream number wait in that state until the walk is over, since their
 * objects may come before or after the stream they describe. Handlers get a bounded cursor by
 * value, so damage inside one object does not move the walk around it.
 */
#include "asf/header.h"

#include "parse_state.h"

#include <cstring>

namespace asf {
namespace {

constexpr size_t object_head = 24;  // GUID and size
constexpr size_t header_fields = 6; // the Header Object's object count and reserved bytes

struct stream_type {
    const guid *id;
    stream_kind kind;
};
const stream_type stream_types[] = {
    {&audio_media, stream_kind::audio},
    {&video_media, stream_kind::video},
    {&command_media, stream_kind::command},
    {&jfif_media, stream_kind::image},
    {&degradable_jpeg_media, stream_kind::image},
    {&file_transfer_media, stream_kind::file_transfer},
    {&binary_media, stream_kind::binary},
};

stream *stream_numbered(header &out, uint16_t number) {
    for (stream &s : out.streams)
        if (s.number == number)
            return &s;
    return nullptr;
}

void parse_file_properties(cursor c, uint64_t offset, parse_state &state) {
    c.skip(16); // file id
    uint64_t file_size = c.u64();
    c.skip(8); // creation date
    uint64_t data_packets = c.u64();
    uint64_t play_duration = c.u64();
    uint64_t send_duration = c.u64();
    uint64_t preroll = c.u64();
    uint32_t flags = c.u32();
    uint32_t min_packet_size = c.u32();
    uint32_t max_packet_size = c.u32();
    uint32_t max_bitrate = c.u32();
    // The record is written only once all the fields are in, so an object cut off partway leaves
    // it as it was instead of half filled.
    if (!c.ok)
        return;
    header &h = state.out;
    h.has_file_properties = true;
    h.file_properties_offset = offset;
    h.file_size = file_size;
    h.data_packets = data_packets;
    h.play_duration = play_duration;
    h.send_duration = send_duration;
    h.preroll = preroll;
    h.broadcast = (flags & 1) != 0;
    h.seekable = (flags & 2) != 0;
    h.min_packet_size = min_packet_size;
    h.max_packet_size = max_packet_size;
    // Packets are of one size when the two agree.
    h.packet_size = min_packet_size == max_packet_size ? min_packet_size : 0;
    h.max_bitrate = max_bitrate;
}

void parse_type_specific(cursor specific, stream &s) {
    // The raw copy comes first, before the reads move the cursor. Fields past the end of short
    // data come out as 0, while those before it are kept.
    s.type_specific.assign(specific.at, specific.at + specific.left);
    if (s.kind == stream_kind::audio) {
        s.format_tag = specific.u16();
        s.channels = specific.u16();
        s.sample_rate = specific.u32();
        s.bytes_per_second = specific.u32();
        s.block_align = specific.u16();
        s.bits_per_sample = specific.u16();
    } else if (s.kind == stream_kind::video) {
        specific.skip(4 + 4 + 1 + 2); // encoded size, flags, format data size
        specific.u32();               // the bitmap header's size
        s.width = static_cast<int32_t>(specific.u32());
        s.height = static_cast<int32_t>(specific.u32());
        specific.u16(); // planes
        s.bits_per_pixel = specific.u16();
        s.fourcc = specific.u32();
    }
}

void parse_stream_properties(cursor c, uint64_t, parse_state &state) {
    stream s;
    // A type found in no row leaves the kind as other. The test only peeks, so the 16 bytes still
    // have to be skipped.
    for (const stream_type &type : stream_types)
        if (c.is(*type.id))
            s.kind = type.kind;
    c.skip(16); // type
    const bool spread = c.is(audio_spread);
    c.skip(16 + 8); // error correction type, time offset
    uint32_t specific_bytes = c.u32();
    uint32_t correction_bytes = c.u32();
    uint16_t flags = c.u16();
    c.u32(); // reserved
    s.number = flags & 0x7F;
    s.encrypted = (flags & 0x8000) != 0;
    if (!c.ok || s.number == 0)
        return;
    // Type-specific data running past the object is not read.
    if (specific_bytes <= c.left)
        parse_type_specific(cursor(c.at, specific_bytes), s);
    // c still stands at the start of the type-specific data, which was parsed through a cursor of
    // its own, so the error correction data begins specific_bytes further on. With 18
    // type-specific bytes the span is c.at[18]; the strict comparison makes sure that byte exists.
    if (spread && correction_bytes > 0 && specific_bytes < c.left)
        s.spread_span = c.at[specific_bytes];
    // A second description of one stream: the first holds, but either
    // one's encryption counts.
    if (stream *known = stream_numbered(state.out, s.number))
        known->encrypted = known->encrypted || s.encrypted;
    else
        state.out.streams.push_back(std::move(s));
}

void parse_bitrates(cursor c, uint64_t, parse_state &state) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        // The mask keeps the index within 0 to 127. Rates go into the state rather than onto a
        // stream, whose record may not exist yet; a later entry for the same number replaces an
        // earlier one.
        uint16_t number = c.u16() & 0x7F;
        uint32_t bitrate = c.u32();
        if (!c.ok)
            return;
        state.values[number].has_bitrate = true;
        state.values[number].bitrate = bitrate;
    }
}

// walk_objects is given a literal count of 1 for this table, so a row added here needs that count
// raised too.
const object_handler extension_handlers[] = {
    {&stream_properties_object, parse_stream_properties},
};

// The fixed fields count when they are whole; the stream names and
// payload extension systems, of sizes the file gives, lead to the
// Stream Properties Object some files place inside.
void parse_extended_stream_properties(cursor c, uint64_t, parse_state &state) {
    c.skip(8 + 8); // start and end times
    uint32_t bitrate = c.u32();
    c.skip(4 * 7); // buffer and alternate fields, maximum object size, flags
    uint16_t number = c.u16() & 0x7F;
    c.u16(); // language index
    uint64_t time_per_frame = c.u64();
    uint16_t names = c.u16();
    uint16_t extensions = c.u16();
    if (!c.ok || number == 0)
        return;
    // Stored before the variable parts are read, so damage in the names or extensions loses only
    // the nested object.
    stream_values &v = state.values[number];
    v.extended = true;
    v.extended_bitrate = bitrate;
    v.time_per_frame = time_per_frame;
    for (uint16_t i = 0; i < names && c.ok; i++) {
        c.u16();
        c.skip(c.u16());
    }
    for (uint16_t i = 0; i < extensions && c.ok; i++) {
        c.skip(16 + 2);
        c.skip(c.u32());
    }
    if (c.ok)
        walk_objects(c, extension_handlers, 1, state);
}

// The objects of the extension lie within the smaller of its data size
// and the object.
void parse_header_extension(cursor c, uint64_t, parse_state &state) {
    c.skip(16 + 2);
    uint32_t size = c.u32();
    if (!c.ok)
        return;
    cursor objects(c.at, size < c.left ? size : c.left);
    static const object_handler handlers[] = {
        {&extended_stream_properties_object, parse_extended_stream_properties},
        {&metadata_object, parse_metadata},
        {&metadata_library_object, parse_metadata},
    };
    // Every object's place is recorded, whether or not it is parsed.
    cursor places = objects;
    // Sizes are checked as walk_objects checks them, so both passes stop at the same object. The
    // lower bound of 24 also guarantees progress: a size of 0 would otherwise repeat forever.
    while (places.left >= object_head) {
        const uint8_t *start = places.at;
        cursor head(start + 16, 8);
        uint64_t object_size = head.u64();
        if (object_size < object_head || object_size > places.left)
            break;
        extension_object e;
        std::memcpy(e.id.bytes, start, 16);
        e.offset = static_cast<uint64_t>(start - state.file_start);
        e.size = object_size;
        state.out.extension_objects.push_back(e);
        places.skip(object_size);
    }
    walk_objects(objects, handlers, sizeof handlers / sizeof handlers[0], state);
}

void parse_encryption(cursor, uint64_t, parse_state &state) {
    state.out.content_encrypted = true;
}

// Rows may stand in any order, since dispatch goes by GUID; an object with no row is stepped over
// by its size.
const object_handler header_handlers[] = {
    {&file_properties_object, parse_file_properties},
    {&stream_properties_object, parse_stream_properties},
    {&header_extension_object, parse_header_extension},
    {&codec_list_object, parse_codec_list},
    {&stream_bitrate_properties_object, parse_bitrates},
    {&content_description_object, parse_content_description},
    {&extended_content_description_object, parse_extended_content_description},
    {&content_encryption_object, parse_encryption},
    {&extended_content_encryption_object, parse_encryption},
};

// The values given by number, to the streams the header describes: the
// Stream Bitrate Properties Object's rate before the extended one's.
void give_stream_values(parse_state &state) {
    for (stream &s : state.out.streams) {
        const stream_values &v = state.values[s.number];
        s.has_extended_properties = v.extended;
        s.time_per_frame = v.time_per_frame;
        // The flag makes the choice, not the rate's value, so a rate recorded as 0 still takes
        // precedence.
        s.bitrate = v.has_bitrate ? v.bitrate : v.extended_bitrate;
    }
}

void look_at_data_object(const uint8_t *data, size_t size, uint64_t file_size, header &out) {
    if (out.header_size > size || size - out.header_size < 16 ||
        !same_guid(data + out.header_size, data_object))
        return;
    out.has_data_object = true;
    cursor fields(data + out.header_size, size - static_cast<size_t>(out.header_size));
    // GUID, size and file id take 16 + 8 + 16 = 40 bytes, and the count follows. If fewer than 48
    // bytes are there, the count stays 0 although has_data_object is set.
    fields.skip(40);
    out.data_object_packets = fields.u64();
    if (file_size > 0)
        out.has_packets = file_size - out.header_size > data_object_head;
}

} // namespace

void walk_objects(cursor objects, const object_handler *table, size_t entries, parse_state &state) {
    while (objects.ok && objects.left >= object_head) {
        const uint8_t *start = objects.at;
        cursor size_field(start + 16, 8);
        uint64_t size = size_field.u64();
        // An object claiming more than is left ends the walk, as the start of the next one cannot
        // be known; those before it have been handled. A size of exactly 24 is an object without
        // data.
        if (size < object_head || size > objects.left)
            return;
        cursor data(start + object_head, static_cast<size_t>(size - object_head));
        for (size_t i = 0; i < entries; i++)
            if (same_guid(start, *table[i].id))
                table[i].parse(data, static_cast<uint64_t>(start - state.file_start), state);
        objects.skip(size);
    }
}

header_status parse_header(const uint8_t *data, size_t size, header &out, uint64_t file_size) {
    out = header{};
    if (!is_asf_start(data, size))
        return out.status = header_status::not_asf;
    if (size < object_head + header_fields)
        return out.status = header_status::cut_short;
    cursor size_field(data + 16, 8);
    out.header_size = size_field.u64();
    const uint64_t available = file_size > 0 && file_size < size ? file_size : size;
    // A header the file ends inside is cut short, however large it says it
    // is; one larger than the bound, in a file that holds it, too large.
    if (out.header_size < object_head + header_fields ||
        (file_size > 0 && out.header_size > file_size))
        out.status = header_status::cut_short;
    else if (out.header_size > max_header_bytes)
        out.status = header_status::too_large;
    else if (out.header_size > available)
        out.status = header_status::cut_short;
    else
        out.status = header_status::ok;
    // Parsing ends at the smallest of the declared size, the bytes available and the bound. A
    // header declaring 20 MiB in a 100 MiB file is too_large, and its first 16 MiB are parsed if
    // the buffer holds them; in a 10 MiB file it is cut_short.
    uint64_t end = out.header_size < available ? out.header_size : available;
    if (end > max_header_bytes)
        end = max_header_bytes;
    // Object offsets are measured from data, so it has to be the start of the file for them to be
    // file offsets.
    parse_state state{out, data, {}};
    if (end > object_head + header_fields) {
        cursor objects(data + object_head + header_fields,
                       static_cast<size_t>(end - object_head - header_fields));
        walk_objects(objects, header_handlers, sizeof header_handlers / sizeof header_handlers[0],
                     state);
    }
    // Must follow the walk, when the streams and their values have been collected; streams found
    // before damage get theirs too.
    give_stream_values(state);
    if (out.header_size >= object_head + header_fields)
        look_at_data_object(data, size, file_size, out);
    return out.status;
}

bool is_asf_start(const uint8_t *data, size_t size) {
    return size >= 16 && same_guid(data, header_object);
}

uint64_t header::duration_units() const {
    // Milliseconds become 100 ns units. The bound keeps the product from wrapping, and a preroll
    // beyond it yields a duration of 0. A play duration of 50,000,000 with a preroll of 3000 ms
    // gives 50,000,000 - 30,000,000 = 20,000,000 units, or 2 seconds.
    const uint64_t preroll_units = preroll <= UINT64_MAX / 10000 ? preroll * 10000 : UINT64_MAX;
    return play_duration > preroll_units ? play_duration - preroll_units : 0;
}

double header::duration() const {
    return static_cast<double>(duration_units()) / 1e7;
}

const stream *header::find_stream(int number) const {
    for (const stream &s : streams)
        if (s.number == number)
            return &s;
    return nullptr;
}

} // namespace asf
