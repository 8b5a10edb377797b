// Failures and usage errors: the exit status, and a message that names the
// file and gives the library's own words.
#include "tool_test.h"

#include <fstream>

namespace {

struct failure_case {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    std::string message; // the start of what standard error says
};

void PrintTo(const failure_case &c, std::ostream *out) {
    *out << c.name;
}

// Paths below a regular file cannot be made.
std::string blocked(const std::string &name) {
    static const std::string blocker = [] {
        std::string path = media::scratch_path("a_regular_file");
        std::ofstream(path) << "not a directory";
        return path;
    }();
    return blocker + "/" + name;
}

std::vector<failure_case> failure_cases() {
    const std::string av = av_file().path, missing = media::scratch_path("missing.wmv");
    const std::string wave = wave_path(), out = media::scratch_path("unused");
    return {
        {"missing_file",
         {"info", missing},
         1,
         "tessra info: " + missing + ": Could not open file\n"},
        {"wave_file",
         {"sheet", wave, out + ".png"},
         1,
         "tessra sheet: " + wave + ": Could not open file\n"},
        {"frames_into_no_directory",
         {"frames", av, blocked("frames")},
         1,
         "tessra frames: " + blocked("frames") + ": "},
        {"sheet_unwritable",
         {"sheet", av, blocked("sheet.png")},
         1,
         "tessra sheet: " + blocked("sheet.png") + ": "},
        {"audio_unwritable",
         {"audio", av, blocked("sound.wav")},
         1,
         "tessra audio: " + blocked("sound.wav") + ": "},
        {"make_unwritable",
         {"make", blocked("made.wmv")},
         1,
         "tessra make: " + blocked("made.wmv") + ": "},
        {"frame_past_the_end",
         {"frames", av, out, "--first", "50"},
         1,
         "tessra frames: " + av + ": frame 50 is past the end (50 frames)\n"},
        {"unknown_option",
         {"frames", av, out, "--bogus"},
         2,
         "tessra frames: unknown option '--bogus'\n"},
        {"bad_value",
         {"sheet", av, out, "--cols", "0"},
         2,
         "tessra sheet: bad value '0' for --cols (C)\n"},
        {"bad_size",
         {"make", out, "--size", "320x"},
         2,
         "tessra make: bad value '320x' for --size (WxH)\n"},
        {"value_missing",
         {"frames", av, out, "--step"},
         2,
         "tessra frames: option '--step' needs a value\n"},
        {"operand_missing", {"audio", av}, 2, "tessra audio: expects FILE OUT.wav\n"},
        {"unknown_command", {"play", av}, 2, "tessra: unknown command 'play'\n"},
        {"no_command", {}, 2, "usage: tessra COMMAND"},
    };
}

class Failures : public ::testing::TestWithParam<failure_case> {};

TEST_P(Failures, ExitStatusAndMessage) {
    const failure_case &c = GetParam();
    command_result result = run_tessra(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Failures, ::testing::ValuesIn(failure_cases()),
                         [](const ::testing::TestParamInfo<failure_case> &info) {
                             return info.param.name;
                         });

TEST(Help, EverySubcommandDescribesItself) {
    for (const char *command :
         {"info", "frames", "sheet", "audio", "make", "transcode", "codecs"}) {
        command_result result = run_tessra({command, "--help"});
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_EQ(result.out.rfind(std::string("usage: tessra ") + command + " ", 0), 0u)
            << result.out;
        EXPECT_NE(result.out.find("--help"), std::string::npos) << command;
        EXPECT_EQ(result.err, "") << command;
    }
    command_result overview = run_tessra({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_NE(overview.out.find("  transcode "), std::string::npos);
}

// On a terminal (script gives the command one) long work draws a bar with
// its rate and the time left; elsewhere the tests above see no output on
// standard error.
TEST(Progress, DrawnOnATerminal) {
    std::string directory = media::scratch_path("frames_on_a_terminal");
    std::string command = std::string("'") + TESSRA_COMMAND + "' frames '" + odd_file().path +
                          "' '" + directory + "' --count 20";
    std::string screen;
    ASSERT_TRUE(media::run({"script", "-qec", command, "/dev/null"}, &screen));
    EXPECT_NE(screen.find("frames ["), std::string::npos) << screen;
    EXPECT_NE(screen.find("20/20"), std::string::npos) << screen;
    EXPECT_NE(screen.find("frames/s"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" left"), std::string::npos) << screen;
}

} // namespace
