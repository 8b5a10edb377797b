// WAVE files through libsndfile. The library's PCM is the file's own
// layout, so it is written raw.
#include "wave.h"

#include <sndfile.h>

// Writes PCM WAVE files through libsndfile, which keeps the header itself. wave_create picks the
// sample format from the bit width, wave_write hands bytes over unconverted, and wave_close
// finishes the file and frees the writer, even on failure.
struct wave_writer {
    SNDFILE *file;
};

wave_writer *wave_create(const char *path, uint32_t sample_rate, uint32_t channels,
                         uint32_t bits_per_sample, std::string &error) {
    int subtype = 0;
    // The width must match the bytes given to wave_write, since raw writes convert nothing. WAVE
    // holds 8-bit samples unsigned, hence U8 beside the signed wider formats.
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
    info.format = SF_FORMAT_WAV | subtype | SF_ENDIAN_FILE;
    SNDFILE *file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        // A failed open leaves no handle; null asks for the library's own last error.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    return new wave_writer{file};
}

bool wave_write(wave_writer *writer, const void *pcm, size_t bytes, std::string &error) {
    if (sf_write_raw(writer->file, pcm, static_cast<sf_count_t>(bytes)) !=
        static_cast<sf_count_t>(bytes)) {
        error = sf_strerror(writer->file);
        return false;
    }
    return true;
}

bool wave_close(wave_writer *writer, std::string &error) {
    int result = sf_close(writer->file);
    delete writer;
    if (result != 0) {
        // The handle is gone after sf_close, so the text comes from the result code.
        error = sf_error_number(result);
        return false;
    }
    return true;
}
