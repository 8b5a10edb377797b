// The runtime's trace, switched on by TESSRA_TRACE: a host of its own
// (trace_host.cpp) started with and without the variable reads and writes
// files through tessra.h, and its standard error shows the calls the
// library made, in order, with their arguments and results, and FFmpeg's
// own messages; with the variable unset nothing is written, and the frames,
// the sound and what the runtime gives back are the same either way.
#include "media_tools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable itself. run_host copies the strings it
// points to, so a child keeps the test's own environment apart from TESSRA_TRACE.
extern char **environ;

namespace {

// What one run of the host left behind. status is the exit code, and stays -1 when the host could
// not be started, could not be waited for or was ended by a signal, so a check for 0 catches those
// too.
struct host_run {
    int status = -1;
    std::string out;
    std::string err;
};

std::string text_of(const std::string &path) {
    std::vector<uint8_t> bytes = media::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The host with `mode` on `file`, TESSRA_TRACE set to `trace` (unset when
// null), its two outputs gathered.
host_run run_host(const char *mode, const std::string &file, const char *trace) {
    // Numbers the output files, so each run in this process has a pair of its own: host1.out with
    // host1.out.err, then host2.out with host2.out.err.
    static int runs = 0;
    std::string out = media::scratch_path("host" + std::to_string(++runs) + ".out");
    std::string err = out + ".err";
    std::vector<std::string> variables;
    // A TESSRA_TRACE the test itself was started with is left out; otherwise a null `trace` would
    // not mean unset, and a given value would stand beside the old one. The 13 characters compared
    // include the equals sign, so a variable whose longer name merely begins the same way is kept.
    for (char **each = environ; *each; each++)
        if (std::strncmp(*each, "TESSRA_TRACE=", 13) != 0)
            variables.emplace_back(*each);
    // An empty string is not null: it puts "TESSRA_TRACE=" in the environment, which is set but
    // empty, a case the channel test tries apart from unset.
    if (trace)
        variables.push_back(std::string("TESSRA_TRACE=") + trace);
    // posix_spawn takes arrays of char pointers ended by a null one. These point into the strings
    // of `variables`, which must not grow or change from here until the child is started.
    std::vector<char *> envp;
    for (std::string &each : variables)
        envp.push_back(&each[0]);
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so this has to name the executable's file itself. The same
    // string serves as the child's argv[0].
    std::string program = TESSRA_TRACE_HOST;
    std::vector<std::string> arguments = {program, mode, file};
    std::vector<char *> argv;
    for (std::string &each : arguments)
        argv.push_back(&each[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to separate files, so the trace can be checked apart
    // from the hashes. With files instead of pipes the host cannot block on a full pipe while the
    // parent waits for its end.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    host_run run;
    pid_t child = 0;
    // posix_spawn returns an error number rather than setting errno, so 0 alone means that there
    // is a child to wait for.
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        // WEXITSTATUS has a meaning only after a normal exit; for a host ended by a signal status
        // keeps its -1.
        if (waitpid(child, &status, 0) == child && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid, when the host has ended and its buffered output has been flushed to
    // the files.
    run.out = text_of(out);
    run.err = text_of(err);
    return run;
}

// getline drops the line ends and gives no extra line for a final one: "a\nb\n" makes two lines,
// and an empty text makes none, which lets callers test for silence.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first line at or after `from` that holds `part`; lines.size() when none.
size_t find_from(const std::vector<std::string> &lines, size_t from, const std::string &part) {
    while (from < lines.size() && lines[from].find(part) == std::string::npos)
        from++;
    return from;
}

// The end of the host's last line, printed after it has detached the library. It must match the
// format string in trace_host.cpp word for word.
const char *const nothing_held = "held objects 0, heap blocks 0, CoTaskMem blocks 0, BSTRs 0";

// Made at the first call and shared by the tests of this process. Two seconds at 10 frames a
// second give the 20 frames the tests count on; if the file cannot be made the path is empty,
// which each caller asserts against first.
const std::string &av_file() {
    static const std::string path = [] {
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 64, 48, "10", 5};
        recipe.audio = media::audio_recipe{"wmav2", 22050, 1, 32000};
        recipe.seconds = 2;
        recipe.metadata = {{"title", "Traced"}};
        std::string made = media::scratch_path("traced.wmv");
        return media::make_asf(made, recipe) ? made : std::string();
    }();
    return path;
}

TEST(Trace, NamesTheCallsTheLibraryMadeInOrder) {
    ASSERT_FALSE(av_file().empty());
    host_run run = run_host("read", av_file(), "reader,detector");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The exit status alone does not prove a read: the host also exits with 0 when the library
    // refuses the file. This line is printed only after a successful open.
    EXPECT_NE(run.out.find("video 64x48 20 frames"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(nothing_held), std::string::npos) << run.out;

    std::vector<std::string> lines = lines_of(run.err);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. One
    // line from a channel that was not asked for ends the test.
    for (const std::string &line : lines)
        ASSERT_TRUE(line.rfind("tessra:trace:reader: ", 0) == 0 ||
                    line.rfind("tessra:trace:detector: ", 0) == 0)
            << line;
    // The road of an open and of the reads, each call with its arguments
    // and its result: the header's attributes, the detector, the profile's
    // streams and their outputs, the rewind, the frames one after another,
    // frame 3 found again by its time, and the reader closed and released.
    const std::vector<std::string> road = {
        "WMCreateSyncReader() -> S_OK",
        "IWMSyncReader::Open(\"" + av_file() + "\") -> S_OK",
        "IWMSyncReader::QueryInterface(IID_IWMHeaderInfo) -> S_OK",
        "IWMHeaderInfo::GetAttributeByName(stream 0, \"Duration\", block 8 bytes) -> S_OK, QWORD ",
        "IWMHeaderInfo::GetAttributeByName(stream 0, \"Seekable\", block 4 bytes) -> S_OK, BOOL 1",
        "tessra:trace:detector: CoCreateInstance(CLSID_MediaDet, IID_IMediaDet) -> S_OK",
        "IMediaDet::put_Filename(\"" + av_file() + "\") -> S_OK",
        "IMediaDet::get_OutputStreams() -> S_OK, 2 streams",
        "IMediaDet::get_StreamMediaType() -> S_OK, WMMEDIATYPE_Video WMV2 WMFORMAT_VideoInfo 64x48",
        "IMediaDet::get_FrameRate() -> S_OK, 10.000000 fps",
        "IMediaDet::Release() -> 0",
        "IWMSyncReader::QueryInterface(IID_IWMProfile) -> S_OK",
        "IWMProfile::GetStreamCount() -> S_OK, 2 streams",
        "IWMProfile::GetStream(index 0) -> S_OK",
        "IWMStreamConfig::GetStreamNumber() -> S_OK, stream 1",
        "IWMSyncReader::GetOutputNumberForStream(stream 1) -> S_OK, output 0",
        "IWMSyncReader::GetOutputProps(output 0) -> S_OK",
        "IWMOutputMediaProps::GetMediaType(size query) -> S_OK",
        "IWMOutputMediaProps::GetMediaType(block ",
        "WMMEDIATYPE_Video RGB24 WMFORMAT_VideoInfo 64x48 24 bits, frame time 1000000 (0.1000000 "
        "s)",
        "IWMSyncReader::SetStreamsSelected(1 streams, 1 on) -> S_OK",
        "IWMSyncReader::GetNextSample(stream 1) -> S_OK, sample ",
        "IWMProfile::GetStream(index 1) -> S_OK",
        "IWMSyncReader::GetOutputProps(output 1) -> S_OK",
        "WMMEDIATYPE_Audio PCM WMFORMAT_WaveFormatEx tag 0x0001, 22050 Hz, 1 channels, 16 bits",
        "IWMSyncReader::SetRange(start 0 (0.0000000 s), duration 0 (0.0000000 s)) -> S_OK",
        "IWMSyncReader::GetNextSample(stream 1) -> S_OK, sample ",
        "time 0 (0.0000000 s), duration 1000000 (0.1000000 s)",
        "INSSBuffer::GetBufferAndLength() -> S_OK, 9216 bytes",
        "INSSBuffer::Release() -> 0",
        "time 1000000 (0.1000000 s)",
        "time 19000000 (1.9000000 s)",
        "IWMSyncReader::SetRange(start 3000000 (0.3000000 s), duration 0 (0.0000000 s)) -> S_OK",
        "time 3000000 (0.3000000 s), duration 1000000 (0.1000000 s), flags 0x0, output 0, stream 1",
        "IWMSyncReader::GetNextSample(stream 2) -> S_OK",
        "IWMSyncReader::Close() -> S_OK",
        "IWMSyncReader::Release() -> 0",
    };
    // Where the search for the next step begins. It never moves back, so the steps must appear in
    // this order, while lines between them are passed over.
    size_t at = 0;
    for (const std::string &step : road) {
        size_t found = find_from(lines, at, step);
        ASSERT_LT(found, lines.size()) << "no \"" << step << "\" after line " << at << ":\n"
                                       << (at < lines.size() ? lines[at] : "(end)");
        // Not found + 1: two steps may describe one line, as "GetNextSample(stream 1) -> S_OK,
        // sample " and the "time 0" step after it do. Two equal steps in a row would therefore
        // both be met by a single line.
        at = found;
    }
    // Each of the 20 frames was read and its picture asked for.
    size_t frames = 0;
    for (const std::string &line : lines)
        frames +=
            line.find("INSSBuffer::GetBufferAndLength() -> S_OK, 9216 bytes") != std::string::npos;
    // The 20 frames in order and frame 3 once more after the seek make 21. A picture is 64 x 48 x
    // 3 = 9216 bytes, the length looked for above.
    EXPECT_GE(frames, 21u);
}

// Runs the host in pairs, untraced and traced, and compares their whole standard output. That
// holds a hash for each frame and for the sound, so a trace that disturbed a picture, a sample or
// a release would show as a difference.
TEST(Trace, FramesSoundAndWrittenFilesAreTheSameWithTheTraceOnAndOff) {
    ASSERT_FALSE(av_file().empty());
    host_run off = run_host("read", av_file(), nullptr);
    host_run on = run_host("read", av_file(), "all");
    ASSERT_EQ(off.status, 0) << off.out;
    ASSERT_EQ(on.status, 0) << on.out;
    EXPECT_EQ(off.err, "");
    EXPECT_NE(off.out.find("frame 19 "), std::string::npos) << off.out;
    // The whole sound read.
    size_t audio = off.out.find("audio ");
    ASSERT_NE(audio, std::string::npos) << off.out;
    unsigned counted = 0;
    int read = 0;
    // Both numbers must be converted, hence 2. The format repeats the beginning of the host's
    // audio line and has to change along with it.
    ASSERT_EQ(
        std::sscanf(off.out.c_str() + audio, "audio %u sample frames, read %d", &counted, &read),
        2);
    // Two seconds at 22050 Hz are 44100 sample frames; the bound leaves room for a slightly
    // shorter sound.
    EXPECT_GT(counted, 44000u);
    EXPECT_EQ(read, static_cast<int>(counted));
    EXPECT_EQ(on.out, off.out);
    EXPECT_NE(on.out.find(nothing_held), std::string::npos) << on.out;

    // Writing: the profile, its streams and the samples the library hands
    // back to the writer reach it as the runtime's own objects.
    host_run written_off = run_host("write", media::scratch_path("written_off.wmv"), nullptr);
    // The two runs write different files, yet their outputs can be compared whole because the host
    // does not print the path. What is compared is the content read back, not the bytes of the
    // files.
    host_run written_on = run_host("write", media::scratch_path("written_on.wmv"), "all");
    ASSERT_EQ(written_off.status, 0) << written_off.out;
    ASSERT_EQ(written_on.status, 0) << written_on.out << written_on.err;
    EXPECT_EQ(written_off.err, "");
    EXPECT_NE(written_off.out.find("title \"Traced\""), std::string::npos) << written_off.out;
    EXPECT_EQ(written_on.out, written_off.out);
    std::vector<std::string> lines = lines_of(written_on.err);
    // The host lists the codecs, writes, then reads its file back, hence the reader at the end. A
    // picture is 32 x 24 x 3 = 2304 bytes, and the last of the 20 starts at 1.9 s, which is
    // 19000000 in units of 100 ns.
    const std::vector<std::string> road = {
        "WMCreateProfileManager() -> S_OK",
        "IWMProfileManager::QueryInterface(IID_IWMCodecInfo) -> S_OK",
        "IWMCodecInfo::GetCodecInfoCount(WMMEDIATYPE_Video) -> S_OK, ",
        "IWMCodecInfo::QueryInterface(IID_IWMCodecInfo2) -> S_OK",
        "IWMCodecInfo2::GetCodecName(WMMEDIATYPE_Video, codec ",
        "\"Windows Media Video 8\"",
        "IWMCodecInfo::GetCodecInfoCount(WMMEDIATYPE_Audio) -> S_OK, ",
        "WMCreateWriter() -> S_OK",
        "IWMProfileManager::CreateEmptyProfile(version 0x90000) -> S_OK",
        "IWMCodecInfo::GetCodecFormat(WMMEDIATYPE_Video, codec ",
        "IWMVideoMediaProps::GetMediaType(block 176 bytes) -> S_OK, 176 bytes, WMMEDIATYPE_Video "
        "WMV2",
        "IWMVideoMediaProps::SetQuality(50) -> S_OK",
        "IWMVideoMediaProps::SetMaxKeyFrameSpacing(50000000 (5.0000000 s)) -> S_OK",
        "IWMProfile::CreateNewStream(WMMEDIATYPE_Video) -> S_OK",
        "IWMStreamConfig::SetStreamName(\"Video Stream\") -> S_OK",
        "IWMStreamConfig::SetBitrate(100000 bit/s) -> S_OK",
        "IWMProfile::AddStream(",
        "IWMStreamConfig::SetConnectionName(\"tessra1\") -> S_OK",
        "IWMProfile::ReconfigStream(",
        "IWMStreamConfig::SetStreamName(\"Audio Stream\") -> S_OK",
        "IWMStreamConfig::SetConnectionName(\"tessra2\") -> S_OK",
        "IWMWriter::SetProfile(",
        "IWMWriter::SetOutputFilename(\"" + media::scratch_path("written_on.wmv") + "\") -> S_OK",
        "IWMHeaderInfo3::AddAttribute(stream 0, \"Title\", STRING \"Traced\", 512 bytes",
        "IWMWriter::BeginWriting() -> S_OK",
        "IWMWriter::AllocateSample(2304 bytes) -> S_OK",
        "INSSBuffer::SetLength(2304 bytes) -> S_OK",
        "IWMWriter::WriteSample(input 0, time 0 (0.0000000 s), flags 0x0, sample ",
        "IWMWriter::WriteSample(input 1, time 0 (0.0000000 s)",
        "IWMWriter::WriteSample(input 0, time 19000000 (1.9000000 s)",
        "IWMWriter::EndWriting() -> S_OK",
        "IWMWriter::Release() -> 0",
        "IWMProfile::Release() -> 0",
        "WMCreateSyncReader() -> S_OK",
    };
    // The same forward walk as in the reading test; with "all" switched on, lines of other
    // channels may lie between the steps.
    size_t at = 0;
    for (const std::string &step : road) {
        size_t found = find_from(lines, at, step);
        ASSERT_LT(found, lines.size()) << "no \"" << step << "\" after line " << at << ":\n"
                                       << (at < lines.size() ? lines[at] : "(end)");
        at = found;
    }
}

// A file whose frame 5 is zeroed in place: FFmpeg's decoder and demuxer
// complain of it.
const std::string &damaged_file() {
    // If any step fails the path stays empty for the rest of the run, and the test that uses it
    // stops at its first assertion.
    static const std::string path = [] {
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 64, 48, "10", 12, 100000};
        recipe.seconds = 2;
        std::string clean = media::scratch_path("clean.wmv");
        std::string damaged = media::scratch_path("damaged.wmv");
        if (!media::make_asf(clean, recipe))
            return std::string();
        // The damage is done to a copy in memory and saved under another name, so the clean file
        // stays as it was made.
        std::vector<uint8_t> bytes = media::read_file(clean);
        if (!media::overwrite_packet(bytes, media::packet_bytes(clean, true, 5), 0) ||
            !media::write_file(damaged, bytes))
            return std::string();
        return damaged;
    }();
    return path;
}

// One value of the variable and what it must lead to. every_line is only a prefix: "tessra:trace:"
// accepts lines of any channel, so `ffmpeg` says separately whether FFmpeg's must be among them.
struct channels_case {
    const char *value;      // TESSRA_TRACE, null for unset
    const char *every_line; // the start of every line written; null: nothing written
    bool ffmpeg;            // FFmpeg's messages among them
};

TEST(Trace, ChannelsChooseWhatIsWrittenAndFFmpegSpeaksThroughItsOwn) {
    ASSERT_FALSE(damaged_file().empty());
    // Empty and "0" are as quiet as unset, and "ffmpeg=fatal" is quiet because the damage raises
    // no message that grave. The space in "reader, ffmpeg" is accepted, and the unknown name
    // "readers" yields nothing but the complaint about it.
    const channels_case cases[] = {
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {"0", nullptr, false},
        {"ffmpeg=fatal", nullptr, false},
        {"ffmpeg", "tessra:trace:ffmpeg: ", true},
        {"ffmpeg=debug", "tessra:trace:ffmpeg: ", true},
        {"writer", nullptr, false}, // nothing is written on reading
        {"detector", "tessra:trace:detector: ", false},
        {"reader, ffmpeg", "tessra:trace:", true},
        {"1", "tessra:trace:", true},
        {"readers", "tessra:trace: TESSRA_TRACE: no channel \"readers\"", false},
    };
    // Filled by the first row, which leaves the variable unset, so every traced run is measured
    // against an untraced one. Keep that row first.
    std::string frames;
    for (const channels_case &each : cases) {
        SCOPED_TRACE(each.value ? each.value : "(unset)");
        host_run run = run_host("read", damaged_file(), each.value);
        // The damage need not change the status: the host stops at a frame it cannot read and
        // still exits with 0 if the close succeeds. The comparison of the outputs below is what
        // checks the frames.
        ASSERT_EQ(run.status, 0) << run.out;
        // The same frames whatever is traced.
        if (frames.empty())
            frames = run.out;
        EXPECT_EQ(run.out, frames);
        std::vector<std::string> lines = lines_of(run.err);
        if (!each.every_line) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        // Without this a silent run would pass the prefix check, since the loop would have no line
        // to look at.
        ASSERT_FALSE(lines.empty());
        bool ffmpeg = false;
        for (const std::string &line : lines) {
            EXPECT_EQ(line.rfind(each.every_line, 0), 0u) << line;
            ffmpeg = ffmpeg || line.rfind("tessra:trace:ffmpeg: ", 0) == 0;
        }
        // Checked both ways: FFmpeg's messages must appear where the row says so and must be
        // absent where it does not.
        EXPECT_EQ(ffmpeg, each.ffmpeg) << run.err;
    }
}

} // namespace
