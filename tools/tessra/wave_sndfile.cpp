// WAVE files through libsndfile. The library's PCM is the file's own
// layout, so it is written raw. The command opens the file itself, so that
// a failure says what the system said ("Permission denied"), and a failed
// write says the errno libsndfile met.
#include "wave.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct wave_writer {
    int fd;
    SNDFILE *file;
};

namespace {

// The system's reason when libsndfile failed on a system call, else its own.
std::string sndfile_reason(SNDFILE *file) {
    if (errno != 0 && sf_error(file) == SF_ERR_SYSTEM)
        return std::strerror(errno);
    return sf_strerror(file);
}

} // namespace

wave_writer *wave_create(const char *path, uint32_t sample_rate, uint32_t channels,
                         uint32_t bits_per_sample, bool rf64, std::string &error) {
    int subtype = 0;
    switch (bits_per_sample) {
    case 8:
        subtype = SF_FORMAT_PCM_U8;
        break;
    case 16:
        subtype = SF_FORMAT_PCM_16;
        break;
    case 24:
        subtype = SF_FORMAT_PCM_24;
        break;
    case 32:
        subtype = SF_FORMAT_PCM_32;
        break;
    default:
        error = "no WAVE format for " + std::to_string(bits_per_sample) + "-bit samples";
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = static_cast<int>(channels);
    info.format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | subtype | SF_ENDIAN_FILE;
    if (!sf_format_check(&info)) {
        error = "libsndfile writes no such WAVE file";
        return nullptr;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    errno = 0;
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        error = sndfile_reason(nullptr);
        close(fd);
        return nullptr;
    }
    return new wave_writer{fd, file};
}

bool wave_write(wave_writer *writer, const void *pcm, size_t bytes, std::string &error) {
    errno = 0;
    if (sf_write_raw(writer->file, pcm, static_cast<sf_count_t>(bytes)) !=
        static_cast<sf_count_t>(bytes)) {
        error = sndfile_reason(writer->file);
        return false;
    }
    return true;
}

bool wave_close(wave_writer *writer, std::string &error) {
    errno = 0;
    int result = sf_close(writer->file);
    int closing = errno;
    bool ok = result == 0;
    if (!ok)
        error = closing ? std::strerror(closing) : sf_error_number(result);
    if (close(writer->fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    delete writer;
    return ok;
}
