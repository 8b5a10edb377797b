// The ASF object and type identifiers, as they lie in a file (the first
// three fields little-endian): one table for every reader and writer.
#ifndef TESSRA_ASF_GUIDS_H
#define TESSRA_ASF_GUIDS_H

#include <cstdint>

namespace asf {

struct guid {
    uint8_t bytes[16];
};

// Whether the 16 bytes at `at` are `id`.
bool same_guid(const uint8_t *at, const guid &id);

// Top-level objects.
extern const guid header_object;
extern const guid data_object;
extern const guid simple_index_object;
extern const guid index_object;

// Objects of the Header Object.
extern const guid file_properties_object;
extern const guid stream_properties_object;
extern const guid header_extension_object;
extern const guid codec_list_object;
extern const guid stream_bitrate_properties_object;
extern const guid content_description_object;
extern const guid extended_content_description_object;
extern const guid content_encryption_object;
extern const guid extended_content_encryption_object;

// Objects of the Header Extension Object.
extern const guid extended_stream_properties_object;
extern const guid metadata_object;
extern const guid metadata_library_object;

// Stream types.
extern const guid audio_media;
extern const guid audio_spread; // an error correction type
extern const guid video_media;
extern const guid command_media;
extern const guid jfif_media;
extern const guid degradable_jpeg_media;
extern const guid file_transfer_media;
extern const guid binary_media;

} // namespace asf

#endif
