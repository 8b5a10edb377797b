// Failures and usage errors: the exit status, and a message that names the
// file and gives the library's own words.
#include "tool_test.h"

#include <cctype>
#include <fstream>

namespace {

// Checks how the command reports trouble: its exit status and what it prints on standard output
// and standard error. A table of rows, one per failing command line, feeds a single parameterised
// test. In it, status 1 goes with work that could not be done and 2 with a wrong command line; the
// interrupt test expects 130. Further tests cover help, version, overwriting and the progress bar,
// which needs a terminal and so is run under script and read back from the captured screen.
struct failure_case {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    std::string message; // the start of what standard error says
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// failure_case. Without it a failing row would be printed as raw bytes.
void PrintTo(const failure_case &c, std::ostream *out) {
    *out << c.name;
}

// Paths below a regular file cannot be made.
std::string blocked(const std::string &name) {
    // The static's initialiser runs on the first call only, so the file is made once and later
    // calls just append their name.
    static const std::string blocker = [] {
        std::string path = media::scratch_path("a_regular_file");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is used.
        std::ofstream(path) << "not a directory";
        return path;
    }();
    // A path that runs through a regular file fails whoever runs the tests, whereas permission
    // bits would not stop root.
    return blocker + "/" + name;
}

// A file that is there already.
const std::string &existing() {
    // Made once and returned by reference to the static. The rows that use it expect a refusal, so
    // they can share one file.
    static const std::string path = [] {
        std::string made = media::scratch_path("already_here.wmv");
        std::ofstream(made) << "keep me";
        return made;
    }();
    return path;
}

// Called while GoogleTest registers the tests, before any of them runs, so the sample files are
// prepared that early. The rows hold their own copies of the strings built from these locals.
std::vector<failure_case> failure_cases() {
    const std::string av = av_file().path, missing = media::scratch_path("missing.wmv");
    // Output name for rows that must fail before any output matters; some rows add a suffix to it.
    const std::string wave = wave_path(), out = media::scratch_path("unused");
    // A message that ends in a newline pins the whole first line, while one that ends in a colon
    // and a space leaves the system's reason open. Times come back in normal form, so 0:30 is
    // reported as 0:30.000. The sample has 50 frames in 2 seconds, so time 2.0 would be frame 50,
    // one past the last index, 49.
    return {
        {"missing_file",
         {"info", missing},
         1,
         "tessra info: " + missing + ": No such file or directory\n"},
        {"directory_as_input",
         {"frames", media::scratch_path(""), out},
         1,
         "tessra frames: " + media::scratch_path("") + ": is a directory\n"},
        {"wave_file",
         {"sheet", wave, out + ".png"},
         1,
         "tessra sheet: " + wave + ": not a Windows Media file\n"},
        {"existing_output_kept",
         {"make", existing()},
         1,
         "tessra make: " + existing() + ": already exists (-y or --overwrite writes over it)\n"},
        {"existing_wave_kept",
         {"audio", av, existing()},
         1,
         "tessra audio: " + existing() + ": already exists (-y or --overwrite writes over it)\n"},
        {"directory_as_output",
         {"sheet", av, media::scratch_path(""), "-y"},
         1,
         "tessra sheet: " + media::scratch_path("") + ": is a directory\n"},
        {"odd_width_for_wmv2",
         {"make", out + "_odd.wmv", "--size", "321x240"},
         1,
         "tessra make: " + out +
             "_odd.wmv: Failed to set profile: width must be even for "
             "WMV1/WMV2\n"},
        {"audio_codec_not_in_catalogue",
         {"make", out + "_pro.wmv", "--audio", "0x162:44100:2"},
         1,
         "tessra make: " + out + "_pro.wmv: no audio codec 0x0162 ('tessra codecs' lists them)\n"},
        {"time_past_an_hour_past_the_end",
         {"frames", av, out, "--at", "1:01:02.5"},
         1,
         "tessra frames: " + av +
             ": the time 1:01:02.500 is past the last frame (50 frames, 0:02.000)\n"},
        {"time_just_past_the_end",
         {"frames", av, out, "--at", "2.0"},
         1,
         "tessra frames: " + av +
             ": the time 0:02.000 is past the last frame (50 frames, 0:02.000)\n"},
        {"start_past_the_end",
         {"sheet", av, out, "--start", "2.0"},
         1,
         "tessra sheet: " + av +
             ": the start 0:02.000 is past the last frame (50 frames, 0:02.000)\n"},
        {"codecs_takes_no_operand",
         {"codecs", "extra"},
         2,
         "tessra codecs: takes no operands, not 'extra'\n"},
        {"short_option_cluster", {"info", "-abc", av}, 2, "tessra info: unknown option '-a'\n"},
        {"unknown_letter_after_a_known_one",
         {"make", out, "-yq"},
         2,
         "tessra make: unknown option '-q'\n"},
        {"end_and_duration",
         {"sheet", av, out, "--end", "1", "--duration", "1"},
         2,
         "tessra sheet: give --end or --duration, not both\n"},
        {"end_before_start",
         {"frames", av, out, "--start", "1:00", "--end", "0:30"},
         2,
         "tessra frames: --end 0:30.000 is not after the start 1:00.000\n"},
        {"index_and_time",
         {"frames", av, out, "--first", "3", "--at", "1"},
         2,
         "tessra frames: choose frames by one of --first, --at and --start/--end/--duration\n"},
        {"bad_time",
         {"frames", av, out, "--at", "1:75"},
         2,
         "tessra frames: bad value '1:75' for --at (TIME)\n"},
        {"bad_ratio",
         {"make", out, "--rate", "30000/0"},
         2,
         "tessra make: bad value '30000/0' for --rate (R)\n"},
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

// Runs once per row of failure_cases().
TEST_P(Failures, ExitStatusAndMessage) {
    const failure_case &c = GetParam();
    command_result result = run_tessra(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // Compares only as many characters as the row gives. If standard error is shorter, substr
    // returns all of it and the comparison fails without throwing.
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
    // Errors and usage text belong on standard error, so a caller that redirects standard output
    // gets none of them.
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Failures, ::testing::ValuesIn(failure_cases()),
                         [](const ::testing::TestParamInfo<failure_case> &info) {
                             // The row's name becomes the last part of the test's name, so names
                             // must be unique and made of letters, digits and underscores.
                             return info.param.name;
                         });

TEST(Help, EverySubcommandDescribesItself) {
    for (const char *command :
         {"info", "frames", "sheet", "audio", "make", "transcode", "codecs"}) {
        command_result result = run_tessra({command, "--help"});
        EXPECT_EQ(result.status, 0) << command;
        // rfind from position 0 can match only at the start, so this is a prefix test. The space
        // after the command's name keeps a longer name from passing.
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
    // The command passes through a shell, so the paths are in single quotes; a path with an
    // apostrophe in it would break the quoting.
    std::string command = std::string("'") + TESSRA_COMMAND + "' frames '" + odd_file().path +
                          "' '" + directory + "' --count 20";
    std::string screen;
    // script runs the command on a pseudo-terminal: -q drops its own banners, -e passes on the
    // command's exit status and -c names the command. The typescript goes to /dev/null, and the
    // screen is taken from script's standard output.
    ASSERT_TRUE(media::run({"script", "-qec", command, "/dev/null"}, &screen));
    EXPECT_NE(screen.find("frames ["), std::string::npos) << screen;
    EXPECT_NE(screen.find("20/20"), std::string::npos) << screen;
    EXPECT_NE(screen.find("frames/s"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" left"), std::string::npos) << screen;
}

TEST(Version, NamesTheCommandAndItsVersion) {
    command_result result = run_tessra({"--version"});
    EXPECT_EQ(result.status, 0);
    // "tessra " takes 7 characters, so this guards the reads of out[7] and of the last character
    // below.
    ASSERT_GT(result.out.size(), 8u);
    EXPECT_EQ(result.out.rfind("tessra ", 0), 0u) << result.out;
    // isdigit is undefined for negative values other than EOF, hence the cast from plain char.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(result.out[7]))) << result.out;
    EXPECT_EQ(result.out.back(), '\n');
}

// An existing output stays as it was unless -y or --overwrite asks.
TEST(Overwrite, RefusedUnlessAsked) {
    std::string out = media::scratch_path("overwritten.wav");
    std::ofstream(out) << "keep me";
    command_result refused = run_tessra({"audio", av_file().path, out});
    EXPECT_EQ(refused.status, 1);
    wave_file wave;
    // The text "keep me" is no WAVE file, so a successful read would mean the refused run had
    // replaced it.
    EXPECT_FALSE(read_wave(out, wave)) << "the file was written over";
    for (const char *flag : {"-y", "--overwrite"}) {
        command_result written = run_tessra({"audio", flag, av_file().path, out});
        EXPECT_EQ(written.status, 0) << flag << ": " << written.err;
        EXPECT_TRUE(read_wave(out, wave)) << flag;
    }
    // frames checks every name before it writes any.
    std::string directory = media::scratch_path("frames_kept");
    ASSERT_EQ(run_tessra({"frames", odd_file().path, directory, "--count", "3"}).status, 0);
    // Frame 1 becomes plain text while frames 0 and 2 stay as they were, so a second run that
    // wrote it would leave a readable PNG here.
    std::ofstream(directory + "/000001.png") << "keep me";
    command_result again = run_tessra({"frames", odd_file().path, directory, "--count", "3"});
    EXPECT_EQ(again.status, 1);
    // The refusal names the first file that is in the way, frame 0, not the altered one.
    EXPECT_NE(again.err.find("000000.png: already exists"), std::string::npos) << again.err;
    png_picture picture;
    EXPECT_FALSE(read_png(directory + "/000001.png", picture));
}

// The lines the bar draws on a terminal of the given width, without
// their carriage returns and line clearing.
std::vector<std::string> bar_lines(const std::string &command, int columns) {
    // An empty result also stands for a failed run, so callers must check that they saw at least
    // one bar.
    std::string screen;
    // stty sets the width of the pseudo-terminal from inside it, before the command starts and can
    // ask for it.
    std::string shell = "stty cols " + std::to_string(columns) + "; " + command;
    if (!media::run({"script", "-qec", shell, "/dev/null"}, &screen))
        return {};
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < screen.size()) {
        // The bar is redrawn after a carriage return, so both line ends split the text and each
        // redraw becomes a line of its own.
        size_t end = screen.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = screen.size();
        std::string line = screen.substr(start, end - start);
        // Cuts from the clear-to-end-of-line sequence onwards, so that its bytes don't count
        // towards the line's width.
        size_t clear = line.find("\x1b[K");
        if (clear != std::string::npos)
            line.erase(clear);
        // A "\r\n" pair leaves an empty piece between its two characters, which is dropped here.
        if (!line.empty())
            lines.push_back(line);
        // Steps over the separator. After the last piece end is the screen's size, so start passes
        // it and the loop stops.
        start = end + 1;
    }
    return lines;
}

TEST(Progress, FitsTheTerminalsWidth) {
    std::string directory = media::scratch_path("frames_narrow");
    // Each width writes the same 20 names into one directory, so -y is needed from the second run
    // on.
    std::string command = std::string("'") + TESSRA_COMMAND + "' frames -y '" + odd_file().path +
                          "' '" + directory + "' --count 20";
    for (int columns : {40, 60, 120}) {
        std::vector<std::string> lines = bar_lines(command, columns);
        size_t bars = 0;
        for (const std::string &line : lines) {
            // Keeps only the bar's redraws and passes over other output, such as the closing
            // report.
            if (line.rfind("frames", 0) != 0 || line.find(" left") == std::string::npos)
                continue;
            bars++;
            // Strictly less, so the last column stays free. size() counts bytes, which equals
            // columns only while the bar is plain ASCII.
            EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
            // The bracketed bar is expected at 60 and 120 columns and must be left out at 40,
            // where only the text remains.
            EXPECT_EQ(line.find('[') != std::string::npos, columns >= 60) << line;
        }
        // Without this the test would pass when no bar was drawn at all.
        EXPECT_GT(bars, 0u) << columns << " columns";
    }
}

TEST(Progress, AudioAsTimeAndSpeed) {
    std::string out = media::scratch_path("audio_on_a_terminal.wav");
    std::string command =
        std::string("'") + TESSRA_COMMAND + "' audio -y '" + av_file().path + "' '" + out + "'";
    std::vector<std::string> lines = bar_lines(command, 100);
    bool seen = false;
    for (const std::string &line : lines)
        if (line.rfind("audio [", 0) == 0) {
            seen = true;
            // "audio [####] 0:02.043/0:02.043 x154.2, 0:00 left"
            EXPECT_NE(line.find("/0:02.0"), std::string::npos) << line;
            // Audio progress is shown as a multiple of playing speed, not as frames per second.
            EXPECT_NE(line.find(" x"), std::string::npos) << line;
        }
    // The checks above run only on matching lines, so this fails the test when there were none.
    EXPECT_TRUE(seen);
}

// Ctrl-C during make: the file is finished with what was written, says
// so, and plays.
TEST(Interrupt, MakeFinishesAReadableFile) {
    std::string out = media::scratch_path("interrupted.wmv");
    // An hour of video keeps the command busy long enough for the interrupt to arrive in the
    // middle of the work.
    command_result result = run_tessra_interrupted(
        {"make", "-y", out, "--seconds", "1:00:00", "--size", "640x480"}, out, 200000);
    // 130 is the shell's convention for a program ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_EQ(
        result.err.rfind("tessra make: " + out + ": interrupted; the file is finished with ", 0),
        0u)
        << result.err;
    EXPECT_EQ(result.out, "");
    // Counted by opening the finished file through the library, so it also shows that the file can
    // be read.
    uint32_t frames = library_frame_count(out);
    EXPECT_GT(frames, 0u);
    // The full hour at 25 frames a second would be 3600 x 25 = 90000 frames; fewer shows that the
    // run was cut short.
    EXPECT_LT(frames, 90000u);
    EXPECT_NE(result.err.find(std::to_string(frames) + " frames"), std::string::npos)
        << result.err << " but the file holds " << frames;
}

} // namespace
