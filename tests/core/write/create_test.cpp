/*
 * Creates writer handles through wm_create on the simulated platform and compares both ends of a
 * creation: what the platform was given (profile, stream records, file name, call log) and what
 * the handle keeps for the later writes. Most tests start from create_args, change the fields
 * under test and call create; the simulation's records are then read back. Failing creations are
 * judged by their message, by open_handles and by the calls that were made. The log is cleared
 * before a creation whose calls are compared or counted apart from earlier ones.
 */
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "write_helpers.h"

#include <cstring>

namespace {

class CreateTest : public LibraryTest {};

// The codec's format with the rewrite the video step makes.
VIDEOINFOHEADER fitted(VIDEOINFOHEADER info, LONG width, LONG height, DWORD bitrate,
                       REFERENCE_TIME frame_time) {
    // The parameter is a copy, so the codec's own entry stays as it was. Fields not assigned here,
    // such as biCompression, carry over, which lets a byte comparison with the result notice any
    // change beyond the fitted ones.
    RECT frame = {0, 0, width, height};
    info.rcSource = frame;
    info.rcTarget = frame;
    info.dwBitRate = bitrate;
    info.AvgTimePerFrame = frame_time;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    return info;
}

TEST_F(CreateTest, VideoAndAudioStreamsReachTheProfile) {
    // Copies of the first format of the first codec of each kind, which the default request is
    // expected to select. The checks below compare the profile's streams with them.
    const sim::media_type codec_video = sim::video_codecs()[0].formats[0];
    const sim::media_type codec_audio = sim::audio_codecs()[0].formats[0];
    // A non-null start value: finding null after a successful call proves that wm_create wrote the
    // pointer and did not merely leave it alone.
    const char *error = "sentinel";
    wm_handle *handle = create(create_args{}, &error);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(open_handles, 1);

    const sim::profile_record *profile = given_profile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->version, WMT_VER_9_0);
    ASSERT_EQ(profile->streams.size(), 2u);

    const sim::stream_config_record &video = profile->streams[0];
    // Streams are numbered from 1 and the video step runs before the audio step, so video gets 1
    // and audio 2. The connection name ends in that number.
    EXPECT_EQ(video.number, 1);
    EXPECT_EQ(video.name, "Video Stream");
    EXPECT_EQ(video.connection, "tessra1");
    EXPECT_EQ(video.bitrate, 1000000u);
    EXPECT_EQ(video.quality, 50u);
    // The spacing is in units of 100 nanoseconds: 50,000,000 of them are five seconds.
    EXPECT_EQ(video.max_key_frame_spacing, 50000000);
    EXPECT_EQ(video.type.majortype, codec_video.majortype);
    EXPECT_EQ(video.type.subtype, codec_video.subtype);
    ASSERT_EQ(video.type.format.size(), codec_video.format.size());
    // 333333 is 10,000,000 / 30 with the fraction cut: one frame at 30 per second in units of 100
    // nanoseconds.
    VIDEOINFOHEADER expected = fitted(sim::video_info(codec_video), 320, 240, 1000000, 333333);
    VIDEOINFOHEADER got = sim::video_info(video.type);
    // Comparing raw bytes works because the structure has no padding: two 16-byte rectangles, two
    // 4-byte fields, an 8-byte time and a 40-byte bitmap header fill its 88 bytes.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "only the fitted fields change";
    EXPECT_EQ(got.bmiHeader.biCompression, sim::FOURCC_WMV1);

    const sim::stream_config_record &audio = profile->streams[1];
    EXPECT_EQ(audio.number, 2);
    EXPECT_EQ(audio.name, "Audio Stream");
    EXPECT_EQ(audio.connection, "tessra2");
    // The audio bit rate comes from the chosen format, turned from bytes into bits, whereas the
    // video stream above carries the requested rate.
    EXPECT_EQ(audio.bitrate, sim::wave_format(codec_audio).nAvgBytesPerSec * 8);
    EXPECT_EQ(audio.type.format, codec_audio.format) << "the audio format goes in unchanged";
    EXPECT_EQ(audio.type.subtype, codec_audio.subtype);

    EXPECT_EQ(sim::last_writer()->file_name, "/sim/out.wmv");
    // Creation ends with the file name set but does not begin writing; that is left to the first
    // write, so writing_started is still 0 below.
    EXPECT_FALSE(sim::last_writer()->began);

    // What the writes later rely on.
    EXPECT_EQ(handle->write.has_video, 1);
    EXPECT_EQ(handle->write.has_audio, 1);
    // These indexes count from 0, unlike the stream numbers in the profile, which count from 1.
    // They match the input numbers the samples are later written to.
    EXPECT_EQ(handle->video.video_stream, 0);
    EXPECT_EQ(handle->audio.audio_stream, 1);
    // Three bytes a pixel: 320 * 240 * 3 = 230,400 bytes a frame.
    EXPECT_EQ(handle->write.video_frame_size, 320u * 240u * 3u);
    EXPECT_EQ(handle->write.video_bitrate, 1000000u);
    // Two channels of 16 bits make 4 bytes a sample frame.
    EXPECT_EQ(handle->audio.block_align, 4u);
    // The handle keeps the names as 16-bit text. They must equal the connection names in the
    // profile checked above, after the renaming and not before it.
    EXPECT_EQ(std::u16string(handle->write.video_connection), u"tessra1");
    EXPECT_EQ(std::u16string(handle->write.audio_connection), u"tessra2");
    EXPECT_EQ(handle->write.writing_started, 0);

    EXPECT_EQ(wm_close(handle), 1);
    EXPECT_EQ(open_handles, 0);
}

// The platform calls of a video-only creation, in order: a passed-over
// format is given back before the next is fetched; the chosen one gets its
// quality and key-frame spacing, is numbered, named and typed, then added
// and renamed after the number the profile reports.
TEST_F(CreateTest, VideoCreationCallsInOrder) {
    // The WMV2 format stands first so that the search has to turn one down before it reaches WMV1.
    // With the wanted format in front, the log would not show the rejected block being freed
    // before the next fetch.
    sim::video_codecs() = {{u"Only codec",
                            {sim::video_type(8, 8, 24, sim::FOURCC_WMV2),
                             sim::video_type(8, 8, 24, sim::FOURCC_WMV1)}}};
    // The log starts at the creation, so the whole list can be compared for equality.
    sim::clear_log();
    const char *error = nullptr;
    wm_handle *handle = create(video_only(), &error);
    ASSERT_NE(handle, nullptr) << error;
    std::vector<std::string> texts;
    for (const sim::call &c : sim::calls())
        texts.push_back(c.text);
    // The block holds the media type followed by its format data. Building the number from sizeof
    // keeps the expected text right for both 32-bit and 64-bit pointers.
    const std::string block = std::to_string(sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER));
    // GetMediaType is called twice for a format: with a null block it reports the size needed,
    // then it fills the block allocated with that size.
    const std::vector<std::string> fetch_format = {
        "IWMStreamConfig::QueryInterface(IWMVideoMediaProps)",
        "IWMVideoMediaProps::GetMediaType(null, 0)", "HeapAlloc(0, " + block + ")",
        "IWMVideoMediaProps::GetMediaType(block, " + block + ")"};
    // 589824 is 0x00090000, the value of WMT_VER_9_0. The second WMCreateProfileManager belongs to
    // the video step, which makes its own manager to reach the codec list.
    std::vector<std::string> expected = {"CoInitialize(null)",
                                         "HeapAlloc(8, " + std::to_string(sizeof(wm_handle)) + ")",
                                         "WMCreateWriter(null)",
                                         "WMCreateProfileManager()",
                                         "IWMProfileManager::CreateEmptyProfile(589824)",
                                         "WMCreateProfileManager()",
                                         "IWMProfileManager::QueryInterface(IWMCodecInfo)",
                                         "IWMCodecInfo::GetCodecInfoCount(WMMEDIATYPE_Video)",
                                         "IWMCodecInfo::GetCodecFormatCount(WMMEDIATYPE_Video, 0)",
                                         "IWMCodecInfo::GetCodecFormat(WMMEDIATYPE_Video, 0, 0)"};
    expected.insert(expected.end(), fetch_format.begin(), fetch_format.end());
    expected.push_back("HeapFree(0, ptr)");
    expected.push_back("IWMCodecInfo::GetCodecFormat(WMMEDIATYPE_Video, 0, 1)");
    expected.insert(expected.end(), fetch_format.begin(), fetch_format.end());
    // The order matters here. SetMediaType reads the fetched block, so the block is freed only
    // after the stream is finished. The number is asked for again after AddStream because the
    // final connection name is built from it, and ReconfigStream then passes the renamed
    // configuration to the profile, which had received it as "Video".
    const std::vector<std::string> rest = {"IWMVideoMediaProps::SetQuality(50)",
                                           "IWMVideoMediaProps::SetMaxKeyFrameSpacing(50000000)",
                                           "IWMProfile::CreateNewStream(WMMEDIATYPE_Video)",
                                           "IWMStreamConfig::GetStreamNumber()",
                                           "IWMStreamConfig::SetStreamNumber(1)",
                                           "IWMStreamConfig::SetStreamName(\"Video Stream\")",
                                           "IWMStreamConfig::SetConnectionName(\"Video\")",
                                           "IWMStreamConfig::SetBitrate(1000000)",
                                           "IWMStreamConfig::QueryInterface(IWMMediaProps)",
                                           "IWMMediaProps::SetMediaType(ptr)",
                                           "IWMProfile::AddStream(ptr)",
                                           "IWMStreamConfig::GetStreamNumber()",
                                           "IWMStreamConfig::SetConnectionName(\"tessra1\")",
                                           "IWMProfile::ReconfigStream(ptr)",
                                           "HeapFree(0, ptr)",
                                           "IWMWriter::SetProfile(ptr)",
                                           "IWMWriter::SetOutputFilename(\"/sim/out.wmv\")"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // One comparison covers the order, the number of calls and the absence of extra ones.
    EXPECT_EQ(texts, expected);
    // The media type reached the configuration already fitted.
    const VIDEOINFOHEADER info = sim::video_info(given_profile()->streams.at(0).type);
    EXPECT_EQ(info.bmiHeader.biWidth, 320);
    EXPECT_EQ(info.AvgTimePerFrame, 333333);
    wm_close(handle);
}

TEST_F(CreateTest, NullFilenameMakesNoPlatformObject) {
    const char *error = nullptr;
    create_args args;
    // Calls wm_create directly because the filename in create_args is a string object and cannot
    // stand for a null pointer.
    EXPECT_EQ(wm_create(nullptr, &error, args.video_codec, args.width, args.height,
                        args.bits_per_pixel, args.frame_rate, 0, args.audio_codec, args.sample_rate,
                        args.channels, args.bits_per_sample, 0),
              nullptr);
    EXPECT_STREQ(error, "Invalid output filename");
    EXPECT_EQ(open_handles, 0);
    // CoInitialize may come before the filename check, but nothing else may. The loop also passes
    // when the log is empty.
    for (const sim::call &c : sim::calls())
        EXPECT_EQ(c.name, "CoInitialize") << "unexpected " << c.text;
}

TEST_F(CreateTest, ComFailureLeavesNoMessage) {
    sim::fail("CoInitialize", 1, E_UNEXPECTED);
    // The text must be gone afterwards: the error pointer is cleared even though no message
    // replaces it. A caller therefore has to expect a null handle together with a null message.
    const char *error = "sentinel";
    EXPECT_EQ(create(create_args{}, &error), nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(sim::calls().size(), 1u);
    EXPECT_EQ(open_handles, 0);
}

TEST_F(CreateTest, WidthZeroSkipsTheVideoStep) {
    create_args args = audio_only();
    // Nothing else about video is looked at, not even an unusable rate.
    args.height = -5;
    args.bits_per_pixel = 99;
    args.frame_rate = 0.0;
    args.video_bitrate = 7;
    const char *error = nullptr;
    wm_handle *handle = create(args, &error);
    ASSERT_NE(handle, nullptr) << error;
    const sim::profile_record *profile = given_profile();
    ASSERT_EQ(profile->streams.size(), 1u);
    EXPECT_EQ(profile->streams[0].name, "Audio Stream");
    // Without a video stream the audio takes the first number, so the name is "tessra1" and the
    // index 0, where the creation with both streams gave "tessra2" and 1.
    EXPECT_EQ(profile->streams[0].connection, "tessra1");
    EXPECT_EQ(handle->write.has_video, 0);
    EXPECT_EQ(handle->audio.audio_stream, 0);
    // The write state stays zero although the request carried a height, a depth and a bit rate of
    // 7; only the handle's video fields keep the request's values.
    EXPECT_EQ(handle->write.video_frame_size, 0u);
    EXPECT_EQ(handle->write.video_bitrate, 0u);
    EXPECT_EQ(handle->video.height, -5); // stored unchanged all the same
    EXPECT_EQ(handle->video.bits_per_pixel, 99);
    EXPECT_EQ(sim::call_count("WMCreateProfileManager"), 2); // the call's and the audio step's
    wm_close(handle);
}

TEST_F(CreateTest, SampleRateZeroSkipsTheAudioStep) {
    const char *error = nullptr;
    wm_handle *handle = create(video_only(), &error);
    ASSERT_NE(handle, nullptr) << error;
    ASSERT_EQ(given_profile()->streams.size(), 1u);
    EXPECT_EQ(given_profile()->streams[0].name, "Video Stream");
    EXPECT_EQ(handle->write.has_audio, 0);
    EXPECT_EQ(handle->audio.block_align, 0u);
    // The wave format is filled from the audio step only, so it stays zero here, while the
    // requested channel count is stored regardless.
    EXPECT_EQ(handle->audio.wave_format.nChannels, 0);
    EXPECT_EQ(handle->audio.wave_format.nAvgBytesPerSec, 0u);
    // An index of 0 is also what a real first stream has, so has_audio has to be asked before
    // audio_stream means anything.
    EXPECT_EQ(handle->audio.audio_stream, 0);
    EXPECT_EQ(handle->audio.channels, 2u);
    wm_close(handle);
}

TEST_F(CreateTest, NoStreamsStillHandsTheEmptyProfileOver) {
    create_args args;
    args.width = 0;
    args.sample_rate = 0;
    const char *error = nullptr;
    wm_handle *handle = create(args, &error);
    ASSERT_EQ(sim::call_count("IWMWriter::SetProfile"), 1);
    ASSERT_NE(given_profile(), nullptr);
    EXPECT_TRUE(given_profile()->streams.empty());
    // Either answer to a profile without streams is accepted, as long as success gives a handle
    // that closes and failure carries the message of the SetProfile step.
    if (handle)
        EXPECT_EQ(wm_close(handle), 1);
    else
        EXPECT_STREQ(error, "Failed to set profile");
    // The one manager is the creation's own; a stream step that ran would have added another.
    EXPECT_EQ(sim::call_count("WMCreateProfileManager"), 1);
}

TEST_F(CreateTest, OutputPathMustFitWithItsTerminator) {
    // 259 characters and the terminator fill the 260 units exactly.
    create_args args = audio_only();
    args.filename = "/" + std::string(258, 'p');
    const char *error = nullptr;
    wm_handle *handle = create(args, &error);
    ASSERT_NE(handle, nullptr) << error;
    EXPECT_EQ(sim::last_writer()->file_name, args.filename);
    wm_close(handle);

    // Cleared so that the count below covers the second creation only.
    sim::clear_log();
    // Now 260 characters and the terminator need 261 units. The path is refused rather than cut
    // short, and before the writer is asked, yet with the same message as a failing
    // SetOutputFilename.
    args.filename += "q";
    EXPECT_EQ(create(args, &error), nullptr);
    EXPECT_STREQ(error, "Failed to set output filename");
    EXPECT_EQ(sim::call_count("IWMWriter::SetOutputFilename"), 0);
    EXPECT_EQ(open_handles, 0);
}

TEST_F(CreateTest, FailureKeepsOtherHandlesAndCom) {
    const char *error = nullptr;
    wm_handle *first = create(create_args{}, &error);
    ASSERT_NE(first, nullptr);
    create_args bad;
    bad.video_codec = 0x31766D77; // 'wmv1': the case does not match
    EXPECT_EQ(create(bad, &error), nullptr);
    EXPECT_STREQ(error, "AddVideoStream failed");
    EXPECT_EQ(open_handles, 1);
    // The failed creation must not shut COM down under the first handle, which still uses it. The
    // single CoUninitialize counted at the end belongs to closing that handle.
    EXPECT_EQ(com_state, com_owned);
    EXPECT_EQ(wm_close(first), 1);
    EXPECT_EQ(sim::co_uninitialize_count(), 1);
}

} // namespace
