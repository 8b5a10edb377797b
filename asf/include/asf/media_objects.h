// One stream's media objects reassembled from the payloads of the data
// packets, each stamped with its presentation time less the preroll in
// milliseconds: what libavformat's ASF demuxer hands out for the stream,
// on files laid out plainly.
//
// It follows the demuxer only where that is simple to follow, and tells
// where it is not ("unusual"): then the caller reads the stream through the
// demuxer instead. Plain means packets whose error correction data is laid
// out one way throughout, whose lengths the demuxer takes as given, and
// payloads (of every stream: the demuxer drops the rest of a packet at one
// it refuses) with 8 bytes of replicated data, uncompressed, of objects
// below 16 MiB; the stream's objects in order, each whole before the next
// starts, at times no 32-bit wrap correction would move.
#ifndef TESSRA_ASF_MEDIA_OBJECTS_H
#define TESSRA_ASF_MEDIA_OBJECTS_H

#include "asf/packets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace asf {

// How the packets' error correction data stands: every packet of a plain
// file has it the same way.
enum class correction { unknown, standard, none };

// Whether the packet of `size` bytes at `data` (its head parsed into
// `head`) is one the demuxer reads plainly in a file of `packet_size`
// packets whose least packet size is `min_packet_size`; `kind` is the
// first packet's correction layout, set by the first call.
bool plain_packet(const uint8_t *data, size_t size, const packet &head, uint32_t packet_size,
                  uint32_t min_packet_size, correction &kind);

// Whether a payload, of whichever stream, is one the demuxer takes plainly.
bool plain_payload(const payload &p);

// Whether the stream can be reassembled plainly at all: a WMA stream (v1,
// v2, Pro or Lossless, whose objects the demuxer hands out as they are)
// neither encrypted nor spread, in a file neither encrypted nor
// broadcast, of one packet size, whose Data Object holds
// `data_object_size` bytes (as its own field gives it) of that many packets,
// all in the file of `file_size` bytes.
bool plain_stream(const header &h, int number, uint64_t data_object_size, uint64_t file_size);

class media_objects {
  public:
    // For stream `number` of a file whose preroll (milliseconds) is given.
    media_objects(int number, uint64_t preroll);

    // Takes the next payload of the packets, of any stream. False when the
    // demuxer would read it otherwise than plainly; the walk must stop.
    // After a true, ready() tells whether an object was completed by it.
    bool take(const payload &p);

    bool ready() const { return ready_; }
    // The completed object: its time and bytes, valid until the next take.
    int64_t time() const { return time_; }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

    // Whether an object is part-read: at the end of the packets, the
    // demuxer would not hand it out plainly.
    bool open() const { return open_; }

  private:
    int number_;
    int64_t preroll_;
    bool open_ = false, ready_ = false, any_ = false;
    uint32_t object_ = 0, object_size_ = 0, filled_ = 0;
    int64_t time_ = 0, first_time_ = 0;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> bytes_;
};

} // namespace asf

#endif
