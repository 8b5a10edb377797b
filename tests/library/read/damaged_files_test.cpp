// Damaged files through libtessra.so with the FFmpeg runtime: a frame the
// decoder cannot produce is still delivered, as the last good picture, so
// that no frame index shifts; truncated, corrupt and absurd files never
// crash or hang, whatever the library then makes of them.
#include "host.h"

#include <algorithm>
#include <random>

namespace {

std::vector<uint8_t> read_frame(wm_handle *h, size_t size) {
    std::vector<uint8_t> frame(size, 0xAB);
    EXPECT_EQ(wm_video_read(h, frame.data()), 1);
    return frame;
}

TEST(DamagedFiles, AnUndecodableFrameIsTheLastGoodPicture) {
    media::file_recipe recipe;
    // A low bit rate keeps P frames small enough for one ASF packet.
    recipe.video = media::video_recipe{"wmv2", 160, 120, "25", 12, 100000};
    recipe.seconds = 3;
    std::string clean = media::scratch_path("clean.wmv");
    ASSERT_TRUE(media::make_asf(clean, recipe));
    // Frame 16, a small P frame inside one ASF packet, zeroed: the decoder
    // refuses it ("header damaged") and FFmpeg's own decode has a frame
    // fewer from there on.
    const int broken = 16;
    std::vector<uint8_t> bytes = media::read_file(clean);
    ASSERT_TRUE(media::overwrite_packet(bytes, media::packet_bytes(clean, true, broken), 0));
    std::string damaged = media::scratch_path("one_frame_zeroed.wmv");
    ASSERT_TRUE(media::write_file(damaged, bytes));
    media::decoded_video whole = media::decode_video(clean);
    media::decoded_video ffmpeg = media::decode_video(damaged);
    ASSERT_EQ(ffmpeg.frames.size() + 1, whole.frames.size());

    open_file file(damaged);
    ASSERT_NE(file.handle, nullptr) << file.error;
    EXPECT_EQ(get_video_info(file.handle).frames, whole.frames.size());
    size_t size = whole.frames[0].size();
    for (int i = 0; i < static_cast<int>(whole.frames.size()); i++) {
        std::vector<uint8_t> frame = read_frame(file.handle, size);
        // Before it, the frames; at it, the picture before; after it, what
        // FFmpeg decodes, one index on.
        const std::vector<uint8_t> &expected = i < broken    ? ffmpeg.frames[i]
                                               : i == broken ? ffmpeg.frames[broken - 1]
                                                             : ffmpeg.frames[i - 1];
        ASSERT_TRUE(frame == expected) << "frame " << i;
        if (i >= 24) { // from the next key frame on, the file's own pictures
            ASSERT_TRUE(frame == whole.frames[i]) << "frame " << i;
        }
    }
}

// Reads whatever a damaged file yields, as a host would, within bounds:
// an absurd header can make the library count far more frames and sample
// frames than the file holds.
void read_everything(const std::string &path) {
    open_file file(path);
    if (!file.handle)
        return;
    video_info v = get_video_info(file.handle);
    audio_info a = get_audio_info(file.handle);
    if (v.frames > 0 && v.width > 0 && v.height > 0) {
        std::vector<uint8_t> frame(static_cast<size_t>(v.width) * v.height * 3);
        for (uint32_t i = 0; i < std::min<uint32_t>(v.frames, 1000) + 2; i++)
            EXPECT_EQ(wm_video_read(file.handle, frame.data()), 1);
        for (uint32_t target : {v.frames / 2, 0u, v.frames - 1, v.frames + 5}) {
            wm_video_seek(file.handle, target);
            wm_video_read(file.handle, frame.data());
        }
    }
    if (a.samples > 0 && a.format.nBlockAlign > 0) {
        std::vector<uint8_t> pcm(4096 * a.format.nBlockAlign);
        for (uint64_t read = 0; read < std::min<uint64_t>(a.samples, 1 << 22) + 8192; read += 4096)
            if (wm_audio_read(file.handle, pcm.data(), 4096) != 4096)
                break;
        for (uint32_t target : {a.samples / 2, 0u, a.samples - 1}) {
            wm_audio_seek(file.handle, target);
            wm_audio_read(file.handle, pcm.data(), 1000);
        }
    }
}

size_t find(const std::vector<uint8_t> &bytes, std::initializer_list<uint8_t> guid) {
    auto at = std::search(bytes.begin(), bytes.end(), guid.begin(), guid.end());
    return at == bytes.end() ? 0 : static_cast<size_t>(at - bytes.begin());
}

TEST(DamagedFiles, TruncatedCorruptAndAbsurdFilesNeverCrash) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", 160, 120, "25", 12};
    recipe.audio = media::audio_recipe{};
    recipe.seconds = 3;
    std::string source = media::scratch_path("whole.wmv");
    ASSERT_TRUE(media::make_asf(source, recipe));
    const std::vector<uint8_t> whole = media::read_file(source);
    const size_t data = find(whole, {0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11});
    const size_t properties = find(whole, {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11});
    const size_t stream = find(whole, {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11});
    ASSERT_GT(data, 0u);
    ASSERT_GT(properties, 0u);
    ASSERT_GT(stream, 0u);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> variants;
    for (size_t keep : {whole.size() / 2, whole.size() / 5, whole.size() / 20, data + 60, data,
                        size_t(4096), size_t(30), size_t(1)})
        variants.emplace_back("cut at " + std::to_string(keep),
                              std::vector<uint8_t>(whole.begin(), whole.begin() + keep));
    std::mt19937 random(1234);
    for (int round = 0; round < 6; round++) {
        std::vector<uint8_t> bytes = whole;
        std::uniform_int_distribution<size_t> place(data + 50, bytes.size() - 1);
        for (int flips = 0; flips < 40 << round; flips++)
            bytes[place(random)] ^= static_cast<uint8_t>(1 + random() % 255);
        variants.emplace_back("corrupt packets, round " + std::to_string(round), bytes);
    }
    auto patched = [&](const char *name, size_t at, std::vector<uint8_t> value) {
        std::vector<uint8_t> bytes = whole;
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
        variants.emplace_back(name, bytes);
    };
    const std::vector<uint8_t> huge(8, 0xFF), zero(8, 0);
    patched("header object size huge", 16, huge);
    patched("header object size zero", 16, zero);
    patched("file properties object size huge", properties + 16, huge);
    patched("packet sizes zero", properties + 24 + 68, zero);
    patched("packet sizes huge", properties + 24 + 68, huge);
    patched("play duration huge", properties + 24 + 40, huge);
    patched("stream properties object size huge", stream + 16, huge);
    patched("data object size huge", data + 16, huge);
    patched("data packet count huge", data + 40, huge);

    for (const auto &variant : variants) {
        SCOPED_TRACE(variant.first);
        std::string path = media::scratch_path("damaged.wmv");
        ASSERT_TRUE(media::write_file(path, variant.second));
        read_everything(path);
    }
}

} // namespace
