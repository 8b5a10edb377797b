// The encoder probe: a trial creation in the temporary directory that
// leaves no file and no handle behind.
#include "lifecycle/module_state.h"
#include "tessra_test.h"

#include <ctime>
#include <string>

namespace {

bool is_trial_file(const std::string &path, const std::string &directory) {
    const std::string prefix = directory + "wm_";
    const std::string suffix = ".tmp";
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix))
        return false;
    std::string digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (digits[0] == '-')
        digits.erase(0, 1);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

bool trial_file_left(const std::string &directory = "/sim/tmp/") {
    for (const std::string &name : sim::file_names())
        if (is_trial_file(name, directory))
            return true;
    return false;
}

using EncoderProbe = LibraryTest;

TEST_F(EncoderProbe, WorkingEncoderGivesOneAndLeavesNothing) {
    EXPECT_EQ(wm_encoder_installed(), 1);
    EXPECT_EQ(open_handles, 0);
    EXPECT_FALSE(trial_file_left());
    // One trial creation, closed without writing.
    ASSERT_EQ(sim::writers().size(), 1u);
    const sim::writer_record &writer = sim::writers()[0];
    EXPECT_TRUE(is_trial_file(writer.file_name, "/sim/tmp/")) << writer.file_name;
    ASSERT_TRUE(writer.profile.has_value());
    EXPECT_EQ(writer.profile->streams.size(), 2u);
    EXPECT_FALSE(writer.began);
    EXPECT_FALSE(writer.ended);
    EXPECT_EQ(sim::call_texts("_unlink").size(), 1u);
    // COM was set up for the trial and undone with its handle.
    EXPECT_EQ(sim::co_initialize_count(), 1);
    EXPECT_EQ(sim::co_uninitialize_count(), 1);
    EXPECT_EQ(com_state, com_not_ours);
    // Twice within a second: the same name, deleted each time.
    EXPECT_EQ(wm_encoder_installed(), 1);
    EXPECT_FALSE(trial_file_left());
}

TEST_F(EncoderProbe, MissingCodecGivesZero) {
    struct codec_case {
        const char *what;
        void (*remove)();
    };
    const codec_case cases[] = {
        {"no WMV1 video codec", [] { sim::video_codecs().erase(sim::video_codecs().begin()); }},
        {"no audio format with tag 353",
         [] {
             for (sim::codec &codec : sim::audio_codecs())
                 for (sim::media_type &format : codec.formats) {
                     WAVEFORMATEX wave = sim::wave_format(format);
                     wave.wFormatTag = 0x0162;
                     sim::set_wave_format(format, wave);
                 }
         }},
    };
    for (const codec_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        c.remove();
        EXPECT_EQ(wm_encoder_installed(), 0);
        EXPECT_EQ(open_handles, 0);
        EXPECT_FALSE(trial_file_left());
        EXPECT_EQ(sim::call_count("WMCreateWriter"), 1);
        EXPECT_EQ(library_leaks(), "");
    }
}

// The directory, the file name and its terminator must fit 4096 bytes;
// a path that does not is refused before any creation.
TEST_F(EncoderProbe, PathThatDoesNotFitGivesZeroWithoutCreation) {
    const size_t name_length =
        std::string("wm_" + std::to_string(static_cast<int32_t>(std::time(nullptr))) + ".tmp")
            .size();
    struct path_case {
        const char *what;
        size_t directory_length;
        bool created;
    };
    const path_case cases[] = {
        {"path fills the buffer", 4096 - 1 - name_length, true},
        {"one byte too long", 4096 - name_length, false},
        {"directory alone fills the buffer", 4095, false},
        {"directory does not fit", 5000, false},
    };
    for (const path_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        std::string directory = "/" + std::string(c.directory_length - 2, 'd') + "/";
        sim::set_temp_path(directory);
        sim::clear_log();
        // Such a path is too long for the writer, so the trial fails anyway;
        // what differs is whether it was made at all.
        EXPECT_EQ(wm_encoder_installed(), 0);
        EXPECT_EQ(sim::call_count("WMCreateWriter"), c.created ? 1 : 0);
        EXPECT_EQ(sim::call_count("_unlink"), c.created ? 1 : 0);
        EXPECT_EQ(open_handles, 0);
        EXPECT_FALSE(trial_file_left(directory));
        EXPECT_EQ(library_leaks(), "");
    }
}

TEST_F(EncoderProbe, EveryFailureGivesZeroAndLeavesNothing) {
    int32_t result = -1;
    for_each_fault([] {}, [&] { result = wm_encoder_installed(); },
                   [&](const sim::call &failed) {
                       SCOPED_TRACE(failed.name);
                       EXPECT_EQ(open_handles, 0);
                       if (failed.name.empty() || failed.name == "_unlink") {
                           // The run without failures, or a failed delete: its
                           // result is not looked at, and the file it could not
                           // remove is cleared here.
                           EXPECT_EQ(result, 1);
                           if (!failed.name.empty())
                               sim::remove_file(sim::writers()[0].file_name);
                       } else {
                           EXPECT_EQ(result, 0);
                       }
                       EXPECT_FALSE(trial_file_left());
                   });
}

} // namespace
