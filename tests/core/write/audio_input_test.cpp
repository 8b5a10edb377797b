// The writer's audio input: the host's PCM when the chosen codec format
// has another rate, channel count or depth, and no input call when it
// matches.
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "write_helpers.h"

namespace {

constexpr WORD tag = sim::WAVE_FORMAT_WMAUDIO2;

// The calls of the last creation from SetProfile to SetOutputFilename.
std::vector<std::string> calls_after_set_profile() {
    std::vector<std::string> texts;
    bool after = false;
    for (const sim::call &c : sim::calls()) {
        if (c.name == "IWMWriter::SetProfile")
            after = true;
        else if (c.name == "IWMWriter::SetOutputFilename")
            break;
        else if (after)
            texts.push_back(c.text);
    }
    return texts;
}

class AudioInputTest : public LibraryTest {};

// Requests against the default catalogue (44,100 Hz stereo and mono,
// 48,000 and 22,050 Hz stereo, all 16 bits): where the chosen format is
// not the host's PCM, the input takes the host's PCM.
TEST_F(AudioInputTest, InputIsTheHostsPcmWhereTheFormatDiffers) {
    struct {
        const char *what;
        bool video;
        uint32_t rate, channels, bits;
        bool set; // whether the input is set
    } cases[] = {
        {"exact format", true, 44100, 2, 16, false},
        {"exact mono format", false, 44100, 1, 16, false},
        {"no channel count or depth asked", false, 44100, 0, 0, false},
        {"a rate no format has", true, 96000, 2, 16, true},
        {"a rate no format has, without video", false, 24000, 2, 16, true},
        {"a depth no format has", false, 44100, 2, 8, true},
        {"more channels than any format", false, 44100, 6, 16, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        create_args args = c.video ? create_args{} : audio_only();
        args.sample_rate = c.rate;
        args.channels = c.channels;
        args.bits_per_sample = c.bits;
        sim::clear_log();
        const char *error = nullptr;
        wm_handle *handle = create(args, &error);
        ASSERT_NE(handle, nullptr) << error;
        const sim::writer_record &writer = *sim::last_writer();
        if (!c.set) {
            EXPECT_TRUE(calls_after_set_profile().empty());
            EXPECT_TRUE(writer.inputs.empty());
        } else {
            const DWORD input = c.video ? 1 : 0;
            const uint32_t block_align = c.channels * c.bits / 8;
            const std::vector<std::string> expected = {
                "IWMWriter::GetInputProps(" + std::to_string(input) + ")",
                "IWMInputMediaProps::SetMediaType(1, " + std::to_string(c.rate) + ", " +
                    std::to_string(c.channels) + ", " + std::to_string(c.bits) + ", " +
                    std::to_string(block_align) + ", " + std::to_string(c.rate * block_align) + ")",
                "IWMWriter::SetInputProps(" + std::to_string(input) + ", ptr)"};
            EXPECT_EQ(calls_after_set_profile(), expected);
            ASSERT_EQ(writer.inputs.size(), 1u);
            EXPECT_EQ(writer.inputs[0].input, input);
            const sim::media_type &type = writer.inputs[0].type;
            EXPECT_EQ(type.majortype, WMMEDIATYPE_Audio);
            EXPECT_EQ(type.subtype, WMMEDIASUBTYPE_PCM);
            EXPECT_EQ(type.formattype, WMFORMAT_WaveFormatEx);
            EXPECT_TRUE(type.fixed_size_samples);
            EXPECT_EQ(type.sample_size, block_align);
            EXPECT_EQ(type.format.size(), sizeof(WAVEFORMATEX));
            const WAVEFORMATEX wave = sim::wave_format(type);
            EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
            EXPECT_EQ(wave.nSamplesPerSec, c.rate);
            EXPECT_EQ(wave.nChannels, c.channels);
            EXPECT_EQ(wave.wBitsPerSample, c.bits);
            EXPECT_EQ(wave.nBlockAlign, block_align);
            EXPECT_EQ(wave.nAvgBytesPerSec, c.rate * block_align);
            EXPECT_EQ(wave.cbSize, 0);
        }
        EXPECT_EQ(wm_close(handle), 1);
    }
}

// A mono request where the only format is stereo: the file the sim
// finishes plays the host's mono PCM.
TEST_F(AudioInputTest, WrittenFilePlaysTheInputsFormat) {
    sim::audio_codecs() = {
        {u"wma", {sim::audio_type(22050, 2, 16, tag, {}, 0, 4000)}},
    };
    create_args args = audio_only();
    args.sample_rate = 11025;
    args.channels = 1;
    const char *error = nullptr;
    wm_handle *handle = create(args, &error);
    ASSERT_NE(handle, nullptr) << error;
    std::vector<BYTE> pcm(11025 * 2, 7);
    ASSERT_EQ(wm_audio_write(handle, pcm.data(), 11025), 1);
    ASSERT_EQ(wm_close(handle), 1);
    wm_handle *reader = wm_open("/sim/out.wmv", &error);
    ASSERT_NE(reader, nullptr) << error;
    wm_wave_format format = {};
    uint32_t frames = 0;
    wm_audio_info(reader, &format, &frames);
    EXPECT_EQ(format.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(frames, 11025u);
    wm_close(reader);
}

// Each call of the input's set-up failing ends wm_create with the audio
// step's message, nothing left behind: no handle, no object, no file.
TEST_F(AudioInputTest, RefusedInputFailsTheAudioStep) {
    const char *operations[] = {"IWMWriter::GetInputProps", "IWMInputMediaProps::SetMediaType",
                                "IWMWriter::SetInputProps"};
    for (const char *operation : operations) {
        SCOPED_TRACE(operation);
        ASSERT_TRUE(fresh_library());
        sim::fail(operation, 1, sim::NS_E_INVALID_REQUEST);
        create_args args;
        args.sample_rate = 96000;
        const char *error = nullptr;
        EXPECT_EQ(create(args, &error), nullptr);
        EXPECT_STREQ(error, "AddAudioStream failed");
        EXPECT_EQ(open_handles, 0);
        EXPECT_FALSE(sim::file_exists("/sim/out.wmv"));
        expect_clean(operation);
    }
}

} // namespace
