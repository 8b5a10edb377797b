// Failures of the system under the command, said in the system's words: a
// full disk, a file size limit, a directory it may not write to, a
// standard output that takes nothing.
#include "tool_test.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// A directory that fills up after a few dozen kilobytes: a small tmpfs
// when the tests may mount one, else any directory under a file size
// limit (then the system says "File too large").
struct full_place {
    std::string directory;
    bool mounted = false;
    std::string reason;

    full_place() {
        directory = media::scratch_path("full");
        mkdir(directory.c_str(), 0777);
        mounted = mount("tessra_full", directory.c_str(), "tmpfs", 0, "size=48k") == 0;
        reason = mounted ? "No space left on device" : "File too large";
    }
    ~full_place() {
        if (mounted)
            umount(directory.c_str());
    }
    void empty() const { media::run({"sh", "-c", "rm -rf '" + directory + "'/*"}); }
    command_result run(const std::vector<std::string> &arguments) const {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (!mounted) {
            rlimit limit = saved;
            limit.rlim_cur = 48 * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        command_result result = run_tessra(arguments);
        setrlimit(RLIMIT_FSIZE, &saved);
        return result;
    }
};

const full_place &full() {
    static const full_place place;
    return place;
}

struct reason_case {
    const char *name;
    std::vector<std::string> arguments; // "FULL" stands for the full directory
    std::string shown;                  // the path the message names, under it
    std::string after;                  // what follows the reason ("" for nothing)
};

void PrintTo(const reason_case &c, std::ostream *out) {
    *out << c.name;
}

std::vector<reason_case> reason_cases() {
    const std::string av = av_file().path;
    return {
        {"transcode", {"transcode", av, "FULL/copy.wmv"}, "copy.wmv", " (the writer refused "},
        {"make", {"make", "FULL/made.wmv", "--seconds", "20"}, "made.wmv", " (the writer refused "},
        {"audio", {"audio", av, "FULL/sound.wav"}, "sound.wav", "\n"},
        {"sheet", {"sheet", av, "FULL/sheet.png"}, "sheet.png", "\n"},
        {"frames", {"frames", av, "FULL/frames"}, "frames/0000", ""},
    };
}

class FullDisk : public ::testing::TestWithParam<reason_case> {};

TEST_P(FullDisk, SaysSoAndKeepsNoPartFile) {
    const reason_case &c = GetParam();
    const full_place &place = full();
    place.empty();
    std::vector<std::string> arguments = c.arguments;
    for (std::string &word : arguments)
        if (word.rfind("FULL/", 0) == 0)
            word = place.directory + word.substr(4);
    command_result result = place.run(arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    std::string head = "tessra " + c.arguments[0] + ": " + place.directory + "/" + c.shown;
    ASSERT_EQ(result.err.rfind(head, 0), 0u) << result.err;
    std::string rest = result.err.substr(result.err.find(": ", head.size()) + 2);
    EXPECT_EQ(rest.substr(0, place.reason.size() + c.after.size()), place.reason + c.after)
        << result.err;
    EXPECT_EQ(result.err.find("Write Error"), std::string::npos) << result.err;
    if (c.arguments[0] != "frames") { // frames keeps the whole PNG files written
        struct stat info {};
        EXPECT_NE(stat(arguments.back().c_str(), &info), 0) << "a part file is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FullDisk, ::testing::ValuesIn(reason_cases()),
                         [](const ::testing::TestParamInfo<reason_case> &info) {
                             return info.param.name;
                         });

// A full standard output fails the command, said once.
TEST(FullStandardOutput, FailsTheCommand) {
    const std::string av = av_file().path;
    const std::vector<std::vector<std::string>> commands = {
        {"info", av},       {"info", "--json", av},           {"audio", av, "-"},
        {"sheet", av, "-"}, {"frames", av, "-", "--at", "1"}, {"codecs"},
    };
    for (const std::vector<std::string> &arguments : commands) {
        command_result result = run_tessra_with(arguments, "/dev/full");
        EXPECT_EQ(result.status, 1) << arguments[0] << ": " << result.err;
        EXPECT_EQ(result.err,
                  "tessra " + arguments[0] + ": standard output: No space left on device\n");
    }
    command_result version = run_tessra_with({"--version"}, "/dev/full");
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.err, "tessra: standard output: No space left on device\n");
}

// Writing where the user may not: the system's words, before any work.
TEST(NoPermission, SaysPermissionDenied) {
    std::string directory = media::scratch_path("read_only");
    mkdir(directory.c_str(), 0555);
    chmod(directory.c_str(), 0555);
    // root writes anywhere: the command then runs as nobody, for whom the
    // scratch directory itself is closed.
    std::vector<std::string> as_user;
    if (geteuid() == 0)
        as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::string out = directory + "/made.wmv";
    command_result result = run_tessra_with({"make", out, "--seconds", "1"}, "", as_user);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessra make: " + out + ": Permission denied\n");
    command_result missing =
        run_tessra({"make", media::scratch_path("no_such_directory/made.wmv")});
    EXPECT_EQ(missing.err, "tessra make: " + media::scratch_path("no_such_directory/made.wmv") +
                               ": No such file or directory\n");
}

// Standard output and error into one file: in the order they were said.
TEST(OneLog, OutputAndErrorsInOrder) {
    const std::string av = av_file().path, missing = media::scratch_path("missing.wmv");
    std::string log = media::scratch_path("one.log");
    std::string shell = "'" + std::string(TESSRA_COMMAND) + "' info '" + av + "' '" + missing +
                        "' '" + av + "' > '" + log + "' 2>&1";
    media::run({"sh", "-c", shell});
    std::string text;
    ASSERT_TRUE(media::run({"cat", log}, &text));
    size_t first = text.find("  year"), error = text.find("No such file"),
           second = text.find(av, error == std::string::npos ? 0 : error);
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(error, std::string::npos) << text;
    EXPECT_LT(first, error) << text;
    EXPECT_NE(second, std::string::npos) << text;
}

} // namespace
