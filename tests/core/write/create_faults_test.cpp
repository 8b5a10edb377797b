#include "lifecycle/module_state.h"
#include "write_helpers.h"

namespace {

// Where a call of the clean run stands in it; ops.size() when absent.
size_t position_of(const std::vector<sim::call> &ops, const std::string &name, int ordinal) {
    for (size_t i = 0; i < ops.size(); i++)
        if (ops[i].name == name && ops[i].ordinal == ordinal)
            return i;
    return ops.size();
}

// The message wm_create gives when the call at `position` of the clean run
// fails; null when COM could not be initialised. Each stream step starts
// with its own profile manager.
const char *expected_message(const std::vector<sim::call> &ops, size_t position, bool video) {
    if (ops[position].name == "CoInitialize")
        return nullptr;
    if (position <= position_of(ops, "WMCreateWriter", 1))
        return "Failed to Create WMWriter"; // the handle record, or the writer
    if (position <= position_of(ops, "WMCreateProfileManager", 1))
        return "Could not create Profile Manager";
    if (position <= position_of(ops, "IWMProfileManager::CreateEmptyProfile", 1))
        return "Could not create empty profile";
    if (video && position < position_of(ops, "WMCreateProfileManager", 3))
        return "AddVideoStream failed";
    size_t set_profile = position_of(ops, "IWMWriter::SetProfile", 1);
    if (position < set_profile)
        return "AddAudioStream failed";
    if (position == set_profile)
        return "Failed to set profile";
    // Setting the audio input to the host's PCM belongs to the audio step.
    if (position < position_of(ops, "IWMWriter::SetOutputFilename", 1))
        return "AddAudioStream failed";
    return "Failed to set output filename";
}

struct fault_case {
    const char *name;
    bool video;
    uint32_t sample_rate; // 96,000 Hz: no format has it, the input is set
};

void PrintTo(const fault_case &c, std::ostream *out) {
    *out << c.name;
}

class CreateFaultsTest : public LibraryTest, public ::testing::WithParamInterface<fault_case> {};

TEST_P(CreateFaultsTest, EveryPlatformFailureIsReportedAndCleanedUp) {
    const bool video = GetParam().video;
    create_args args = video ? create_args{} : audio_only();
    args.sample_rate = GetParam().sample_rate;
    std::vector<sim::call> clean;
    const char *error = nullptr;
    wm_handle *handle = nullptr;
    int failed_count =
        for_each_fault([] {},
                       [&] {
                           error = "sentinel";
                           handle = create(args, &error);
                           if (clean.empty() && handle)
                               clean = sim::operations();
                       },
                       [&](const sim::call &failed) {
                           bool made = handle != nullptr;
                           if (handle)
                               wm_close(handle);
                           if (failed.name.empty()) { // the run without failures
                               EXPECT_TRUE(made) << error;
                               return;
                           }
                           // Every call's failure ends the creation.
                           std::string where = failed.name + " #" + std::to_string(failed.ordinal);
                           EXPECT_FALSE(made) << where;
                           size_t position = position_of(clean, failed.name, failed.ordinal);
                           ASSERT_LT(position, clean.size()) << where;
                           const char *expected = expected_message(clean, position, video);
                           if (expected)
                               EXPECT_STREQ(error, expected) << where;
                           else
                               EXPECT_EQ(error, nullptr) << where;
                           EXPECT_EQ(open_handles, 0) << where;
                       });
    ASSERT_FALSE(clean.empty()) << "the clean run failed: " << (error ? error : "no message");
    // The loop reached into the stream steps, not only the first calls.
    EXPECT_GT(failed_count, static_cast<int>(position_of(clean, "WMCreateProfileManager", 2)));
}

INSTANTIATE_TEST_SUITE_P(VideoAndAudio, CreateFaultsTest,
                         ::testing::Values(fault_case{"WithVideo", true, 44100},
                                           fault_case{"AudioOnly", false, 44100},
                                           fault_case{"WithVideoAndAudioInput", true, 96000}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
