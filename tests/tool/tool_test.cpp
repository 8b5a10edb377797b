/*
 * Runs the tessra command as a child process and hands tests its exit status and what it printed,
 * and supplies the media files they work on. Each run takes a fresh stem for its capture files,
 * starts the child with its output going there, waits for it to end and only then reads the files
 * back. Other helpers load PNG and WAV results through libpng and libsndfile, or ask the library
 * for a frame count. The sample files are made on first use and then shared by the tests of the
 * process, so no test may change them.
 */
#include "tool_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tessra.h"

#include <png.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Handed to posix_spawnp so that the child gets the environment of the tests.
extern char **environ;

namespace {

// Gives an empty string for a file that can't be opened. Binary mode keeps the bytes as they were
// written.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

namespace {

// Starts the command with standard output and error going to files; the
// child's id, or -1.
pid_t start_tessra(const std::vector<std::string> &arguments, const std::string &out_path,
                   const std::string &err_path, const std::vector<std::string> &prefix = {}) {
    // The prefix comes first, so a program such as setpriv can start the command under another
    // user.
    std::vector<std::string> words = prefix;
    words.push_back(TESSRA_COMMAND);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, which must therefore neither change nor go away
    // before the spawn.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so a command that reads it gets end of file instead of waiting for
    // a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = -1;
    // Searches PATH, which a bare program name in the prefix needs.
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Gives -1 when the child never started, could not be waited for or was ended by a signal. The
// test for child > 0 matters: waitpid(-1) would wait for any child.
int exit_status_of(pid_t child) {
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

// Counts up within the process (run1, run2, ...), so a later run does not overwrite the output of
// an earlier one.
std::string next_stem() {
    static int run_number = 0;
    return media::scratch_path("run" + std::to_string(++run_number));
}

} // namespace

// Sends SIGINT once the file at watch has grown beyond watch_bytes. If that never happens, the
// signal is sent all the same after 6000 waits of 10 ms, one minute.
command_result run_tessra_interrupted(const std::vector<std::string> &arguments,
                                      const std::string &watch, long watch_bytes) {
    std::string stem = next_stem();
    command_result result;
    pid_t child = start_tessra(arguments, stem + ".out", stem + ".err");
    // Up to a minute for the work to get going.
    for (int wait = 0; child > 0 && wait < 6000; wait++) {
        struct stat info {};
        if (stat(watch.c_str(), &info) == 0 && info.st_size > watch_bytes)
            break;
        usleep(10000);
    }
    // The child has not been waited for yet, so its id still belongs to it even if it has already
    // ended.
    if (child > 0)
        kill(child, SIGINT);
    result.status = exit_status_of(child);
    result.out = file_text(stem + ".out");
    result.err = file_text(stem + ".err");
    return result;
}

command_result run_tessra(const std::vector<std::string> &arguments) {
    std::string stem = next_stem();
    std::string out_path = stem + ".out", err_path = stem + ".err";
    command_result result;
    result.status = exit_status_of(start_tessra(arguments, out_path, err_path));
    result.out = file_text(out_path);
    result.err = file_text(err_path);
    return result;
}

// With an empty out_path standard output is captured as in run_tessra; otherwise it goes to that
// path, such as /dev/full, and result.out stays empty.
command_result run_tessra_with(const std::vector<std::string> &arguments,
                               const std::string &out_path,
                               const std::vector<std::string> &prefix) {
    std::string stem = next_stem();
    std::string captured = stem + ".out", err_path = stem + ".err";
    command_result result;
    result.status = exit_status_of(
        start_tessra(arguments, out_path.empty() ? captured : out_path, err_path, prefix));
    if (out_path.empty())
        result.out = file_text(captured);
    result.err = file_text(err_path);
    return result;
}

bool read_png(const std::string &path, png_picture &picture) {
    png_image description;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&description, path.c_str()))
        return false;
    // Set after the header is read and before the size is computed, since PNG_IMAGE_SIZE depends
    // on it: 160x120 at 3 bytes a pixel is 57600.
    description.format = PNG_FORMAT_BGR;
    picture.width = static_cast<int>(description.width);
    picture.height = static_cast<int>(description.height);
    picture.bgr.assign(PNG_IMAGE_SIZE(description), 0);
    if (!png_image_finish_read(&description, nullptr, picture.bgr.data(), 0, nullptr)) {
        png_image_free(&description);
        return false;
    }
    return true;
}

bool read_wave(const std::string &path, wave_file &wave) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    wave.rate = info.samplerate;
    wave.channels = info.channels;
    wave.format = info.format;
    // Frames times channels, as the samples are interleaved; the read below counts in frames, and
    // a short one gives false.
    wave.samples.assign(static_cast<size_t>(info.frames) * info.channels, 0);
    sf_count_t got = sf_readf_short(file, wave.samples.data(), info.frames);
    sf_close(file);
    return got == info.frames;
}

namespace {

test_file make_test_file(const char *name, const media::file_recipe &recipe) {
    test_file file;
    file.path = media::scratch_path(name);
    file.recipe = recipe;
    // When making the file fails, the frame list stays empty, which tests can check for.
    if (media::make_asf(file.path, recipe))
        file.video = media::decode_video(file.path);
    return file;
}

} // namespace

const test_file &av_file() {
    static const test_file file = [] {
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 160, 120, "25", 12};
        recipe.audio = media::audio_recipe{};
        recipe.seconds = 2;
        // Some names differ from those the command shows: comment comes out as description and
        // WM/Year as year. The values must match made_attributes in the info tests.
        recipe.metadata = {{"title", "Tessra \"test\" clip"},
                           {"author", "Ada Lovelace"},
                           {"copyright", "(c) nobody"},
                           {"comment", "two seconds, on two lines\nhere"},
                           {"genre", "Test"},
                           {"WM/Year", "2024"}};
        return make_test_file("av.wmv", recipe);
    }();
    return file;
}

// Video only, with a width and height that are not multiples of 16.
const test_file &odd_file() {
    static const test_file file = [] {
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv1", 170, 130, "25", 12};
        recipe.seconds = 2;
        return make_test_file("odd.wmv", recipe);
    }();
    return file;
}

// Gives 0 both when the file can't be opened and when the library reads no video from it.
uint32_t library_frame_count(const std::string &path) {
    const char *error = nullptr;
    wm_handle *handle = wm_open(path.c_str(), &error);
    if (!handle)
        return 0;
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    wm_video_info(handle, &width, &height, &bits, &frames, &rate);
    wm_close(handle);
    return frames;
}

// Found relative to this source file, so the source tree must still be where it was at build time.
std::string windows_file(const std::string &name) {
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/../media/windows/" + name;
}

// A real WAV file of half a second, made on the first call.
const std::string &wave_path() {
    static const std::string path = [] {
        std::string made = media::scratch_path("not_asf.wav");
        media::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=0.5", made});
        return made;
    }();
    return path;
}
