// The simulated writing side: stream numbering in profiles, and a written
// file read back, which is what the library's round-trip tests stand on.
#include "tessra_test.h"

#include "lifecycle/module_state.h"

#include <cstring>

namespace {

using SimWriterTest = LibraryTest;

// Gives the stream configuration of one codec format; the caller owns the reference and must
// release it. The codec info is another interface of the manager, with its own reference to
// release. The checks are EXPECT because ASSERT works only in functions that return void.
IWMStreamConfig *codec_format(IWMProfileManager *manager, const GUID &kind, DWORD codec,
                              DWORD format) {
    IWMCodecInfo *info = nullptr;
    EXPECT_EQ(S_OK, manager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void **>(&info)));
    IWMStreamConfig *config = nullptr;
    EXPECT_EQ(S_OK, info->GetCodecFormat(kind, codec, format, &config));
    info->Release();
    return config;
}

WORD number_of(IWMStreamConfig *config) {
    WORD number = 0;
    EXPECT_EQ(S_OK, config->GetStreamNumber(&number));
    return number;
}

// Follows one configuration through a profile: numbered, added, changed and reconfigured. Refused
// calls must add nothing to the profile, which the final stream count of 1 confirms.
TEST_F(SimWriterTest, NewStreamsAreNumberedFromTheBaseAndAddStreamRefusesZeroAndDuplicates) {
    sim::set_stream_number_base(126);
    IWMProfileManager *manager = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_profile_manager(&manager));
    IWMProfile *profile = nullptr;
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, &profile));

    IWMStreamConfig *scratch = nullptr;
    ASSERT_EQ(S_OK, profile->CreateNewStream(WMMEDIATYPE_Video, &scratch));
    // Base 126 + 1. The scratch stream is released without being added, so 127 is still free for
    // config below.
    EXPECT_EQ(127, number_of(scratch));
    scratch->Release();

    IWMStreamConfig *config = codec_format(manager, WMMEDIATYPE_Video, 0, 0);
    EXPECT_EQ(0, number_of(config)); // codec formats carry no number
    // A configuration numbered 0 is refused, so a codec format has to be given a number before it
    // can join a profile.
    EXPECT_TRUE(FAILED(profile->AddStream(config)));
    ASSERT_EQ(S_OK, config->SetStreamNumber(127));
    ASSERT_EQ(S_OK, profile->AddStream(config));
    EXPECT_TRUE(FAILED(profile->AddStream(config))) << "a second stream 127";

    ASSERT_EQ(S_OK, profile->CreateNewStream(WMMEDIATYPE_Audio, &scratch));
    EXPECT_EQ(128, number_of(scratch));
    scratch->Release();

    // AddStream copied the configuration: a later change reaches the
    // profile only through ReconfigStream.
    ASSERT_EQ(S_OK, config->SetConnectionName(WTEXT("tessra127")));
    EXPECT_EQ("", sim::profiles().back().streams[0].connection);
    ASSERT_EQ(S_OK, profile->ReconfigStream(config));
    EXPECT_EQ("tessra127", sim::profiles().back().streams[0].connection);
    // ReconfigStream finds its target by stream number. The profile still holds 127, so the
    // renumbered configuration matches nothing.
    ASSERT_EQ(S_OK, config->SetStreamNumber(9));
    EXPECT_TRUE(FAILED(profile->ReconfigStream(config))) << "no stream 9 to reconfigure";

    DWORD count = 0;
    ASSERT_EQ(S_OK, profile->GetStreamCount(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(WMT_VER_9_0, sim::profiles().back().version);
    config->Release();
    profile->Release();
    manager->Release();
}

// Takes a file through its whole life: a profile of two streams, a writer that takes raw samples,
// then a reader on the same path. The profile is complete before SetProfile and the attribute goes
// in before BeginWriting; the reader can open the file once EndWriting has finished it.
TEST_F(SimWriterTest, AFinishedFileIsReadBackWithItsStreamsSamplesAndAttributes) {
    IWMProfileManager *manager = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_profile_manager(&manager));
    IWMProfile *profile = nullptr;
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, &profile));

    // Video: the WMV1 format resized to 8x4 at 25 frames per second.
    IWMStreamConfig *video = codec_format(manager, WMMEDIATYPE_Video, 0, 0);
    IWMMediaProps *props = nullptr;
    ASSERT_EQ(S_OK, video->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void **>(&props)));
    DWORD size = 0;
    ASSERT_EQ(S_OK, props->GetMediaType(nullptr, &size));
    std::vector<BYTE> block(size);
    auto *type = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    ASSERT_EQ(S_OK, props->GetMediaType(type, &size));
    // pbFormat points into block, so the edits below change what SetMediaType(type) receives.
    auto *info = reinterpret_cast<VIDEOINFOHEADER *>(type->pbFormat);
    EXPECT_EQ(sim::FOURCC_WMV1, info->bmiHeader.biCompression);
    info->bmiHeader.biWidth = 8;
    info->bmiHeader.biHeight = 4;
    info->AvgTimePerFrame = 400000;
    ASSERT_EQ(S_OK, props->SetMediaType(type));
    props->Release();
    ASSERT_EQ(S_OK, video->SetStreamNumber(1));
    ASSERT_EQ(S_OK, profile->AddStream(video));
    // Audio: the first WMA format (44100 Hz, 2 channels).
    IWMStreamConfig *audio = codec_format(manager, WMMEDIATYPE_Audio, 0, 0);
    ASSERT_EQ(S_OK, audio->SetStreamNumber(2));
    // The writer's inputs count from 0: in the writes below, stream 1 is input 0 and stream 2 is
    // input 1.
    ASSERT_EQ(S_OK, profile->AddStream(audio));

    IWMWriter *writer = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_writer(nullptr, &writer));
    ASSERT_EQ(S_OK, writer->SetProfile(profile));
    ASSERT_EQ(S_OK, writer->SetOutputFilename(WTEXT("/sim/out.wmv")));
    EXPECT_TRUE(sim::file_exists("/sim/out.wmv")) << "the writer opens its output at once";
    IWMSyncReader *reader = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_sync_reader(nullptr, 0, &reader));
    EXPECT_TRUE(FAILED(reader->Open(WTEXT("/sim/out.wmv")))) << "not readable while written";

    IWMHeaderInfo3 *header = nullptr;
    ASSERT_EQ(S_OK, writer->QueryInterface(IID_IWMHeaderInfo3, reinterpret_cast<void **>(&header)));
    WCHAR title[256] = {};
    // Four letters and the terminator, 2 bytes each. The attribute is stored with the whole
    // 512-byte array, not just the text, and comes back at that size.
    std::memcpy(title, WTEXT("Clip"), 10);
    WORD index = 0;
    ASSERT_EQ(S_OK, header->AddAttribute(0, WTEXT("Title"), &index, WMT_TYPE_STRING, 0,
                                         reinterpret_cast<const BYTE *>(title), sizeof title));
    header->Release();

    // Copies data into a buffer from the writer and submits it. A failed ASSERT in here returns
    // from the lambda only, not from the test. WriteSample is checked with EXPECT so that the
    // buffer is still released when it fails.
    auto write = [&](DWORD input, QWORD time, const std::vector<BYTE> &data) {
        INSSBuffer *buffer = nullptr;
        ASSERT_EQ(S_OK, writer->AllocateSample(static_cast<DWORD>(data.size()), &buffer));
        BYTE *bytes = nullptr;
        DWORD length = 0;
        ASSERT_EQ(S_OK, buffer->GetBufferAndLength(&bytes, &length));
        std::memcpy(bytes, data.data(), data.size());
        // The allocated size caps the length: one byte more is refused, and the exact size must
        // then still work.
        EXPECT_TRUE(FAILED(buffer->SetLength(static_cast<DWORD>(data.size()) + 1)));
        ASSERT_EQ(S_OK, buffer->SetLength(static_cast<DWORD>(data.size())));
        EXPECT_EQ(S_OK, writer->WriteSample(input, time, 0, buffer));
        buffer->Release();
    };
    EXPECT_TRUE(FAILED(writer->EndWriting())) << "writing never began";
    ASSERT_EQ(S_OK, writer->BeginWriting());
    // One 8x4 frame at 24 bits per pixel: 8 * 4 * 3 = 96 bytes.
    write(0, 0, sim::pattern_bytes(0, 96));
    write(1, 0, sim::pattern_bytes(10, 4000)); // 1000 frames of 16-bit stereo
    write(0, 400000, sim::pattern_bytes(1, 96));
    ASSERT_EQ(S_OK, writer->EndWriting());
    const sim::writer_record *record = sim::last_writer();
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->began && record->ended);
    EXPECT_EQ(3u, record->samples.size());
    EXPECT_EQ(400000u, record->samples[2].time);

    ASSERT_EQ(S_OK, reader->Open(WTEXT("/sim/out.wmv")));
    const sim::file *f = sim::find_file("/sim/out.wmv");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(2u, f->streams.size());
    // The profile named compressed formats, but the reader's output types describe what it hands
    // out: 24-bit RGB and 16-bit PCM.
    VIDEOINFOHEADER decoded = sim::video_info(f->streams[0].output_type);
    EXPECT_EQ(8, decoded.bmiHeader.biWidth);
    EXPECT_EQ(4, decoded.bmiHeader.biHeight);
    EXPECT_EQ(24, decoded.bmiHeader.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), decoded.bmiHeader.biCompression);
    WAVEFORMATEX pcm = sim::wave_format(f->streams[1].output_type);
    EXPECT_EQ(WAVE_FORMAT_PCM, pcm.wFormatTag);
    EXPECT_EQ(44100u, pcm.nSamplesPerSec);
    EXPECT_EQ(2, pcm.nChannels);
    EXPECT_EQ(16, pcm.wBitsPerSample);

    INSSBuffer *sample = nullptr;
    QWORD time = 0, duration = 0;
    DWORD flags = 0, output = 0;
    WORD number = 0;
    // The start lies within the first frame, which lasts from 0 to 400000, yet the next fetch
    // gives the second: a sample belongs to the range by its start time, not by the time it
    // covers.
    ASSERT_EQ(S_OK, reader->SetRange(300000, 0));
    ASSERT_EQ(S_OK, reader->GetNextSample(1, &sample, &time, &duration, &flags, &output, &number));
    EXPECT_EQ(400000u, time);
    BYTE *bytes = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, sample->GetBufferAndLength(&bytes, &length));
    EXPECT_EQ(sim::pattern_bytes(1, 96), std::vector<BYTE>(bytes, bytes + length));
    sample->Release();

    // "Duration" ends with the last video frame (0.04 s + 0.04 s); audio
    // ends earlier (1000 frames at 44100 Hz).
    IWMHeaderInfo *read_header = nullptr;
    ASSERT_EQ(S_OK,
              reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&read_header)));
    // Asks for the size with a null buffer, then for the bytes. A missing attribute fails at the
    // first call, and its code is returned with value untouched.
    auto attribute = [&](const WCHAR *name, std::vector<BYTE> &value) {
        WORD stream = 0, value_length = 0;
        WMT_ATTR_DATATYPE kind;
        HRESULT hr = read_header->GetAttributeByName(&stream, name, &kind, nullptr, &value_length);
        if (FAILED(hr))
            return hr;
        value.assign(value_length, 0);
        return read_header->GetAttributeByName(&stream, name, &kind, value.data(), &value_length);
    };
    std::vector<BYTE> value;
    ASSERT_EQ(S_OK, attribute(WTEXT("Duration"), value));
    QWORD file_duration = 0;
    ASSERT_EQ(8u, value.size());
    std::memcpy(&file_duration, value.data(), 8);
    // The last frame starts at 400000 and lasts 400000. The audio's 1000 / 44100 s is about 226757
    // units, so the longer stream decides.
    EXPECT_EQ(800000u, file_duration);
    ASSERT_EQ(S_OK, attribute(WTEXT("Seekable"), value));
    // The flag is stored as a 4-byte BOOL, low byte first.
    EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0}), value);
    ASSERT_EQ(S_OK, attribute(WTEXT("Title"), value));
    EXPECT_EQ(512u, value.size());
    EXPECT_EQ(0, std::memcmp(value.data(), WTEXT("Clip"), 10));
    EXPECT_EQ(sim::ASF_E_NOTFOUND, attribute(WTEXT("Author"), value));
    read_header->Release();

    ASSERT_EQ(2u, f->detector.streams.size());
    EXPECT_EQ(MEDIATYPE_Video, f->detector.streams[0].majortype);
    // value_or(0) turns an absent value into a failed comparison instead of an exception.
    EXPECT_DOUBLE_EQ(25.0, f->detector.streams[0].frame_rate.value_or(0));
    EXPECT_DOUBLE_EQ(0.08, f->detector.streams[0].length.value_or(0));

    reader->Close();
    reader->Release();
    writer->Release();
    video->Release();
    audio->Release();
    profile->Release();
    manager->Release();
}

} // namespace
