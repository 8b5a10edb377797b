// The writing side's profile objects: the profile manager with its codec
// information, the profiles it makes, and their stream configurations
// with the media properties the library sets through them.
#ifndef TESSRA_FFMPEG_WRITE_PROFILE_H
#define TESSRA_FFMPEG_WRITE_PROFILE_H

#include "media_type.h"

#include <string>
#include <vector>

namespace ffrt {

// What a stream configuration holds, and a profile holds per stream.
struct stream_record {
    WORD number = 0;
    std::u16string name;
    std::u16string connection;
    DWORD bitrate = 0;
    wmrt::media_type type;
    DWORD quality = 50;                 // video: 0 (smoothest) to 100 (crispest)
    LONGLONG max_key_frame_spacing = 0; // video, 100 ns units; 0: the encoder's own
};

// A configuration over a copy of `record`; one with a video media type
// also answers for IWMVideoMediaProps. Null when memory runs out.
IWMStreamConfig *make_stream_config(const stream_record &record);
// The record behind one of this runtime's configurations, or null.
const stream_record *stream_record_of(IWMStreamConfig *config);

// An empty profile for new files.
IWMProfile *make_writable_profile();
// The streams of one of this runtime's writable profiles, in the order
// they were added; null for any other profile.
const std::vector<stream_record> *profile_streams(IWMProfile *profile);

IWMProfileManager *make_profile_manager();

} // namespace ffrt

#endif
