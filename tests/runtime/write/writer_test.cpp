// The FFmpeg runtime's profiles and writer as the library drives them:
// stream numbering, what the writer refuses and when, the attributes it
// stores, and that a file holds what was handed over.
#include "asf_attributes.h"
#include "tone.h"
#include "decoded_file.h"
#include "media_tools.h"
#include "write/write_profile.h"
#include "writer_support.h"

#include "write/encode_video.h"
#include "write/write_buffer.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002B);
constexpr HRESULT NS_E_INVALID_STREAM = static_cast<HRESULT>(0xC00D003C);
constexpr DWORD WMV1 = 0x31564D57;

bool exists(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::u16string u16(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// The index of the first row with this rate and channel count.
DWORD row_of(DWORD rate, WORD channels) {
    const auto &rows = ffrt::audio_format_rows();
    for (DWORD i = 0; i < rows.size(); i++)
        if (rows[i].sample_rate == rate && rows[i].channels == channels)
            return i;
    return 0;
}

using Profile = WriterTest;

TEST_F(Profile, NumbersStreamsOneTwoInTheOrderTheyAreAdded) {
    com<IWMProfileManager> manager;
    com<IWMProfile> profile;
    ASSERT_EQ(S_OK, ffrt::create_profile_manager(manager.out()));
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.out()));
    com<IWMStreamConfig> scratch;
    WORD number = 0;
    ASSERT_EQ(S_OK, profile->CreateNewStream(WMMEDIATYPE_Video, scratch.out()));
    ASSERT_EQ(S_OK, scratch->GetStreamNumber(&number));
    EXPECT_EQ(1, number);
    EXPECT_EQ(1, add_video(profile.p, video_request{}));
    EXPECT_EQ(2, add_audio(profile.p, 0x0161, 0));
    ASSERT_EQ(S_OK, profile->CreateNewStream(WMMEDIATYPE_Audio, scratch.out()));
    ASSERT_EQ(S_OK, scratch->GetStreamNumber(&number));
    EXPECT_EQ(3, number);
    // A number taken already is refused; the scratch configuration never
    // joined the profile.
    ASSERT_EQ(S_OK, scratch->SetStreamNumber(2));
    EXPECT_EQ(NS_E_INVALID_STREAM, profile->AddStream(scratch.p));
    EXPECT_TRUE(FAILED(profile->CreateNewStream(WMFORMAT_VideoInfo, scratch.out())));

    DWORD count = 0;
    ASSERT_EQ(S_OK, profile->GetStreamCount(&count));
    ASSERT_EQ(2u, count);
    com<IWMStreamConfig> second;
    ASSERT_EQ(S_OK, profile->GetStream(1, second.out()));
    ASSERT_EQ(S_OK, second->GetStreamNumber(&number));
    EXPECT_EQ(2, number);
    // A change reaches the profile only through ReconfigStream.
    ASSERT_EQ(S_OK, second->SetConnectionName(u"tessra2"));
    const std::vector<ffrt::stream_record> *streams = ffrt::profile_streams(profile.p);
    ASSERT_TRUE(streams);
    EXPECT_EQ(u"tessra", (*streams)[1].connection);
    ASSERT_EQ(S_OK, profile->ReconfigStream(second.p));
    EXPECT_EQ(u"tessra2", (*streams)[1].connection);
    EXPECT_EQ(u"Audio Stream", (*streams)[1].name);
    EXPECT_EQ(50u, (*streams)[0].quality);
    EXPECT_EQ(50000000, (*streams)[0].max_key_frame_spacing);
    // An audio configuration has no video properties and takes no video
    // media type.
    com<IWMVideoMediaProps> video_props;
    EXPECT_EQ(E_NOINTERFACE, query(second.p, IID_IWMVideoMediaProps, video_props));
}

using Writer = WriterTest;

TEST_F(Writer, TakesSamplesOnlyBetweenBeginAndEnd) {
    std::string path = scratch_file("protocol.wmv");
    unlink(path.c_str());
    video_request video;
    std::vector<uint8_t> frame = dib_frame(video, 3, 0);
    begun_writer w;
    prepare(w, {video}, {});
    ASSERT_EQ(S_OK, w.result);
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->BeginWriting()); // no profile yet
    ASSERT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->BeginWriting()); // no file name yet
    ASSERT_EQ(S_OK, w.writer->SetOutputFilename(u16(path).c_str()));
    EXPECT_EQ(NS_E_INVALID_REQUEST, write(w.writer.p, 0, 0, frame));
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->EndWriting());
    EXPECT_FALSE(exists(path)) << "the file is made when writing begins";

    ASSERT_EQ(S_OK, w.writer->BeginWriting());
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->BeginWriting());
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->SetProfile(w.profile.p));
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->SetOutputFilename(u16(path).c_str()));
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(S_OK, write(w.writer.p, 0, i * 400000, dib_frame(video, 3, i)));
    ASSERT_EQ(S_OK, w.writer->EndWriting());
    EXPECT_EQ(NS_E_INVALID_REQUEST, write(w.writer.p, 0, 1200000, frame));
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->EndWriting());
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->BeginWriting());

    decoded_file file = decode_file(path);
    ASSERT_EQ(1u, file.streams.size());
    EXPECT_EQ((std::vector<int64_t>{0, 40, 80}), file.streams[0].packet_ms);
}

// A video input takes whole frames of 24 or 32 bits a pixel; an audio
// input whole sample frames of 16-bit PCM. Anything else is refused and
// leaves the file as it was.
TEST_F(Writer, RefusesSamplesOfAnyOtherLength) {
    std::string path = scratch_file("lengths.wmv");
    video_request video;
    begun_writer w;
    begin(w, path, {video}, {{0x0161, row_of(22050, 2)}});
    ASSERT_EQ(S_OK, w.result);
    size_t pixels = static_cast<size_t>(video.width) * video.height;
    for (size_t length :
         {size_t{0}, pixels * 3 - 1, pixels * 3 + 1, pixels * 2, pixels * 4 - 4, pixels * 4 + 4}) {
        EXPECT_EQ(E_INVALIDARG, write(w.writer.p, 0, 0, std::vector<uint8_t>(length)))
            << length << " bytes";
    }
    for (size_t length : {size_t{1}, size_t{2}, size_t{6}, size_t{4098}})
        EXPECT_EQ(E_INVALIDARG, write(w.writer.p, 1, 0, std::vector<uint8_t>(length)))
            << length << " bytes";
    EXPECT_EQ(E_INVALIDARG, write(w.writer.p, 2, 0, dib_frame(video, 3, 0)));
    EXPECT_EQ(E_POINTER, w.writer->WriteSample(0, 0, 0, nullptr));

    EXPECT_EQ(S_OK, write(w.writer.p, 0, 0, dib_frame(video, 3, 0)));
    EXPECT_EQ(S_OK, write(w.writer.p, 0, 400000, dib_frame(video, 4, 1)));
    EXPECT_EQ(S_OK, write(w.writer.p, 1, 0, {})); // no sample frames at all
    EXPECT_EQ(S_OK, write(w.writer.p, 1, 0, tone_bytes(22050, 2, 0, 22050)));
    ASSERT_EQ(S_OK, w.writer->EndWriting());

    decoded_file file = decode_file(path);
    ASSERT_EQ(2u, file.streams.size());
    EXPECT_EQ(2u, file.streams[0].packet_ms.size());
    ASSERT_EQ(2u, file.audio.size());
    EXPECT_GE(file.audio[0].size(), 22050u);
}

TEST_F(Writer, RefusesProfilesItCannotEncode) {
    com<IWMWriter> writer;
    com<IWMProfileManager> manager;
    ASSERT_EQ(S_OK, ffrt::create_writer(nullptr, writer.out()));
    ASSERT_EQ(S_OK, ffrt::create_profile_manager(manager.out()));
    EXPECT_EQ(E_POINTER, writer->SetProfile(nullptr));
    com<IWMProfile> empty;
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, empty.out()));
    EXPECT_EQ(NS_E_INVALID_STREAM, writer->SetProfile(empty.p));

    // FFmpeg's WMV encoders take even widths only.
    video_request odd;
    odd.fourcc = WMV1;
    odd.width = 161;
    com<IWMProfile> profile;
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.out()));
    ASSERT_EQ(1, add_video(profile.p, odd));
    EXPECT_TRUE(FAILED(writer->SetProfile(profile.p)));

    // No frame time, or more than a minute a frame (the muxer's index
    // would grow with the file's seconds, not its frames); a minute is taken.
    for (REFERENCE_TIME duration :
         {REFERENCE_TIME(0), REFERENCE_TIME(600000001), REFERENCE_TIME(84000000000000)}) {
        video_request slow;
        slow.frame_duration = duration;
        ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.out()));
        ASSERT_EQ(1, add_video(profile.p, slow));
        EXPECT_EQ(NS_E_INVALID_STREAM, writer->SetProfile(profile.p)) << duration;
    }
    video_request minute;
    minute.frame_duration = 600000000;
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, profile.out()));
    ASSERT_EQ(1, add_video(profile.p, minute));
    EXPECT_EQ(S_OK, writer->SetProfile(profile.p));
}

// The output path is checked when it is set, and the file made only when
// writing begins: a writer that never begins leaves nothing behind.
TEST_F(Writer, ChecksTheOutputPathWithoutMakingTheFile) {
    com<IWMWriter> writer;
    ASSERT_EQ(S_OK, ffrt::create_writer(nullptr, writer.out()));
    std::string missing = scratch_file("no such directory/clip.wmv");
    EXPECT_TRUE(FAILED(writer->SetOutputFilename(u16(missing).c_str())));
    EXPECT_TRUE(FAILED(writer->SetOutputFilename(u16(media::scratch_dir()).c_str())));
    EXPECT_TRUE(FAILED(writer->SetOutputFilename(u"")));
    std::string path = scratch_file("never begun.wmv");
    EXPECT_EQ(S_OK, writer->SetOutputFilename(u16(path).c_str()));
    writer.reset();
    EXPECT_FALSE(exists(path));
}

// A file-level text keeps what lies before its terminator, never the
// bytes after it; it can be given again before writing begins, not after.
TEST_F(Writer, StoresAttributeTextsUpToTheirTerminator) {
    std::string path = scratch_file("attributes.wmv");
    video_request video;
    begun_writer w;
    prepare(w, {video}, {});
    ASSERT_EQ(S_OK, w.result);
    ASSERT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    ASSERT_EQ(S_OK, w.writer->SetOutputFilename(u16(path).c_str()));
    com<IWMHeaderInfo3> header;
    ASSERT_EQ(S_OK, query(w.writer.p, IID_IWMHeaderInfo3, header));

    char16_t field[256];
    for (char16_t &unit : field)
        unit = u'x';
    std::u16string first = u"A first title, longer";
    std::copy(first.begin(), first.end(), field);
    field[first.size()] = 0;
    WORD index = 99;
    const BYTE *value = reinterpret_cast<const BYTE *>(field);
    ASSERT_EQ(S_OK, header->AddAttribute(0, u"Title", &index, WMT_TYPE_STRING, 0, value, 512));
    EXPECT_EQ(0, index);
    std::u16string second = u"Short";
    std::copy(second.begin(), second.end(), field);
    field[second.size()] = 0;
    ASSERT_EQ(S_OK, header->AddAttribute(0, u"Title", &index, WMT_TYPE_STRING, 0, value, 512));
    EXPECT_EQ(0, index);
    ASSERT_EQ(S_OK, header->AddAttribute(0, u"WM/Year", &index, WMT_TYPE_STRING, 0,
                                         reinterpret_cast<const BYTE *>(u"2024"), 10));
    EXPECT_EQ(1, index);
    EXPECT_EQ(E_INVALIDARG,
              header->AddAttribute(1, u"Title", &index, WMT_TYPE_STRING, 0, value, 512));
    EXPECT_EQ(E_INVALIDARG,
              header->AddAttribute(0, u"Rating", &index, WMT_TYPE_DWORD, 0, value, 4));

    WORD stream = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    WORD length = 0;
    ASSERT_EQ(S_OK, header->GetAttributeByName(&stream, u"Title", &type, nullptr, &length));
    EXPECT_EQ(WMT_TYPE_STRING, type);
    EXPECT_EQ(12, length);

    ASSERT_EQ(S_OK, w.writer->BeginWriting());
    EXPECT_EQ(NS_E_INVALID_REQUEST,
              header->AddAttribute(0, u"Author", &index, WMT_TYPE_STRING, 0, value, 512));
    ASSERT_EQ(S_OK, write(w.writer.p, 0, 0, dib_frame(video, 3, 0)));
    ASSERT_EQ(S_OK, w.writer->EndWriting());

    int titles = 0;
    for (const asf::text_attribute &a : asf::text_attributes(media::read_file(path))) {
        if (a.name == "Title") {
            titles++;
            EXPECT_EQ(u"Short", a.value);
            EXPECT_EQ(12u, a.value_bytes);
        }
        EXPECT_NE("Author", a.name);
    }
    EXPECT_GE(titles, 1);
}

// A writer let go while writing finishes its file with every sample.
TEST_F(Writer, FinishesItsFileWhenLetGoWhileWriting) {
    std::string path = scratch_file("let go.wmv");
    video_request video;
    {
        begun_writer w;
        begin(w, path, {video}, {});
        ASSERT_EQ(S_OK, w.result);
        for (int i = 0; i < 5; i++)
            ASSERT_EQ(S_OK, write(w.writer.p, 0, i * 400000, dib_frame(video, 3, i)));
    }
    EXPECT_EQ(5u, decode_file(path).streams.at(0).packet_ms.size());
}

// PCM handed over in buffers of any length, empty ones too, comes back
// whole and in place: the decode holds all of it, the tone at the right
// time, and no more than the last frame's filling.
TEST_F(Writer, DecodesEverySampleHandedOverInPlace) {
    std::string path = scratch_file("buffers.wma");
    const int rate = 32000;
    begun_writer w;
    begin(w, path, {}, {{0x0160, row_of(rate, 1)}});
    ASSERT_EQ(S_OK, w.result);
    int64_t written = 0;
    for (int64_t length : {1, 0, 1000, 4097, 3, 2048, 2047, 20000, 511}) {
        QWORD time = static_cast<QWORD>(written * 10000000 / rate);
        ASSERT_EQ(S_OK, write(w.writer.p, 0, time, tone_bytes(rate, 1, written, length)));
        written += length;
    }
    ASSERT_EQ(S_OK, w.writer->EndWriting());

    decoded_file file = decode_file(path);
    ASSERT_EQ(1u, file.audio.size());
    const std::vector<float> &decoded = file.audio[0];
    const int64_t frame = 2048;
    EXPECT_GE(static_cast<int64_t>(decoded.size()), written);
    EXPECT_LT(static_cast<int64_t>(decoded.size()), written + frame);
    std::vector<double> all(decoded.begin(), decoded.begin() + written);
    int half_period = static_cast<int>(rate / tone::frequency(0) / 2) - 1;
    EXPECT_EQ(0, tone::best_lag(all, 0, rate, 1000, written - 1000, half_period));
    EXPECT_NEAR(tone::frequency(0), tone::measured_frequency(all, rate), 2);
    // The leading silence's packets come before time 0.
    ASSERT_FALSE(file.streams[0].packet_ms.empty());
    EXPECT_LT(file.streams[0].packet_ms[0], 0);
}

} // namespace

namespace {

// Frames of a picture that keeps changing, so that neither key frames nor
// a fine quantiser come for free.
std::vector<uint8_t> busy_frame(const video_request &video, int index) {
    std::vector<uint8_t> frame(static_cast<size_t>(video.width) * video.height * 3);
    uint32_t state = 2463534242u + static_cast<uint32_t>(index) * 7919u;
    for (uint8_t &byte : frame) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return frame;
}

// Writes `frames` frames at 25 fps with the stream's quality and key-frame
// spacing set as given; the file's video packets.
file_stream written_video(const std::string &name, DWORD quality, LONGLONG spacing, int frames,
                          DWORD bitrate, bool busy = true) {
    std::string path = scratch_file(name);
    video_request video;
    video.bitrate = bitrate;
    begun_writer w;
    prepare(w, {video}, {});
    EXPECT_EQ(S_OK, w.result);
    com<IWMStreamConfig> config;
    com<IWMVideoMediaProps> props;
    EXPECT_EQ(S_OK, w.profile->GetStream(0, config.out()));
    EXPECT_EQ(S_OK, query(config.p, IID_IWMVideoMediaProps, props));
    EXPECT_EQ(S_OK, props->SetQuality(quality));
    EXPECT_EQ(S_OK, props->SetMaxKeyFrameSpacing(spacing));
    EXPECT_EQ(S_OK, w.profile->ReconfigStream(config.p));
    EXPECT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    EXPECT_EQ(S_OK, w.writer->SetOutputFilename(u16(path).c_str()));
    EXPECT_EQ(S_OK, w.writer->BeginWriting());
    for (int i = 0; i < frames; i++)
        EXPECT_EQ(S_OK, write(w.writer.p, 0, static_cast<QWORD>(i) * 400000,
                              busy ? busy_frame(video, i) : dib_frame(video, 3, i)));
    EXPECT_EQ(S_OK, w.writer->EndWriting());
    decoded_file file = decode_file(path);
    return file.streams.empty() ? file_stream{} : file.streams[0];
}

size_t bytes_of(const std::string &name) {
    return media::read_file(scratch_file(name)).size();
}

// The scaler reads past a narrow frame's end; a writer sample has room
// for that behind it. Each frame here ends scaler_overread bytes before a
// page that may not be read: reading further faults.
TEST(VideoInput, ConversionReadsNoFurtherThanASampleHasRoom) {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t span = 4 * static_cast<size_t>(page);
    struct mapping {
        void *at;
        size_t size;
        ~mapping() {
            if (at != MAP_FAILED)
                munmap(at, size);
        }
    } mapped = {
        mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
        span + page};
    ASSERT_NE(mapped.at, MAP_FAILED);
    auto *pages = static_cast<uint8_t *>(mapped.at);
    ASSERT_EQ(0, mprotect(pages + span, page, PROT_NONE));
    const struct {
        uint32_t fourcc;
        int width, height, bits;
    } frames[] = {{0x3234504D, 1, 44, 24}, {0x3234504D, 1, 2, 32}, {0x3334504D, 3, 5, 24},
                  {0x3334504D, 7, 9, 32},  {0x31564D57, 2, 2, 24}, {0x32564D57, 16, 2, 24}};
    for (const auto &f : frames) {
        SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + " at " +
                     std::to_string(f.bits));
        ffrt::video_settings settings;
        settings.codec = ffrt::find_video_codec(f.fourcc);
        ASSERT_NE(settings.codec, nullptr);
        settings.width = f.width;
        settings.height = f.height;
        settings.frame_duration = 400000;
        settings.bit_rate = 100000;
        std::unique_ptr<ffrt::video_encoder> encoder;
        ASSERT_GE(ffrt::video_encoder_open(settings, encoder), 0);
        size_t length = static_cast<size_t>(f.width) * f.height * (f.bits / 8);
        uint8_t *frame = pages + span - ffrt::scaler_overread - length;
        std::memset(frame, 0x80, length);
        ffrt::packet_sink sink = {[](void *, AVPacket *) { return 0; }, nullptr};
        EXPECT_GE(ffrt::video_encode(*encoder, frame, length, 0, sink), 0);
        EXPECT_GE(ffrt::video_flush(*encoder, sink), 0);
    }
}

using Settings = WriterTest;

// A key frame comes at least as often as the spacing asks: 0.4 s at
// 25 fps is every 10th frame.
TEST_F(Settings, KeyFramesComeAtLeastAsOftenAsTheSpacingAsks) {
    file_stream s = written_video("spacing.wmv", 50, 4000000, 45, 400000);
    ASSERT_EQ(45u, s.key.size());
    int since = 0;
    for (size_t i = 0; i < s.key.size(); i++) {
        since = s.key[i] ? 0 : since + 1;
        EXPECT_LT(since, 10) << "frame " << i;
    }
    EXPECT_TRUE(s.key[0]);
}

// On a smoothly moving picture, where the encoder would make few key
// frames of its own, they still come as often as the spacing asks, and
// no more often.
TEST_F(Settings, KeyFramesOfASmoothPictureComeAtTheSpacingAsked) {
    const struct {
        LONGLONG spacing; // 100 ns units
        int frames_apart; // at 25 fps
    } cases[] = {{4000000, 10}, {20000000, 50}, {12000000, 30}, {1200000, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spacing);
        file_stream s = written_video("smooth spacing.wmv", 50, c.spacing, 120, 2000000, false);
        ASSERT_EQ(120u, s.key.size());
        for (size_t i = 0; i < s.key.size(); i++)
            EXPECT_EQ(i % static_cast<size_t>(c.frames_apart) == 0, s.key[i]) << "frame " << i;
    }
}

// Quality bounds how coarse the coding may get: at a bit rate too low
// for the picture, quality 100 spends more than quality 0 does.
TEST_F(Settings, HigherQualityKeepsMoreOfThePictureAtALowBitRate) {
    written_video("quality 0.wmv", 0, 50000000, 25, 10000);
    written_video("quality 100.wmv", 100, 50000000, 25, 10000);
    EXPECT_GT(bytes_of("quality 100.wmv"), bytes_of("quality 0.wmv") * 3 / 2);
}

} // namespace
