// WAVE files through the Windows multimedia file functions: they make the
// RIFF chunks and write each chunk's size when it is closed.
#include "wave.h"

#include <windows.h>

#include <mmsystem.h>

#include <vector>

// Writes PCM samples into a RIFF file held open across calls. wave_create leaves the RIFF and data
// chunks open, wave_write appends to the data chunk, and wave_close ends both. The two chunk
// records live in the writer because closing a chunk needs the record its creation filled in. A
// failed wave_write leaves the writer allocated, so wave_close must still follow.
struct wave_writer {
    HMMIO file;
    MMCKINFO riff;
    MMCKINFO data;
};

wave_writer *wave_create(const char *path, uint32_t sample_rate, uint32_t channels,
                         uint32_t bits_per_sample, bool rf64, std::string &error) {
    if (rf64) {
        error = "the sound is past the 4 GiB a WAVE file holds, and this build writes no RF64 "
                "(OUT - streams it as RF64)";
        return nullptr;
    }
    if (bits_per_sample != 8 && bits_per_sample != 16 && bits_per_sample != 24 &&
        bits_per_sample != 32) {
        error = "no WAVE format for " + std::to_string(bits_per_sample) + "-bit samples";
        return nullptr;
    }
    // mmioOpenA takes a non-const string, so it gets a writable copy, terminator included.
    std::vector<char> name(path, path + strlen(path) + 1);
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!file) {
        error = "cannot create the file";
        return nullptr;
    }
    wave_writer *writer = new wave_writer{file, {}, {}};
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = static_cast<WORD>(channels);
    format.wf.nSamplesPerSec = sample_rate;
    // One frame over all channels: 2 channels of 16 bits give 4 bytes, and at 44100 Hz 176400
    // bytes a second.
    format.wf.nBlockAlign = static_cast<WORD>(channels * bits_per_sample / 8);
    format.wf.nAvgBytesPerSec = sample_rate * format.wf.nBlockAlign;
    format.wBitsPerSample = static_cast<WORD>(bits_per_sample);
    MMCKINFO chunk{};
    writer->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    writer->data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The order is the file's layout. Ascending from the format chunk sets its size, 16 bytes,
    // before the data chunk starts; data stays open for the samples.
    if (mmioCreateChunk(file, &writer->riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        mmioCreateChunk(file, &chunk, 0) != MMSYSERR_NOERROR ||
        mmioWrite(file, reinterpret_cast<const char *>(&format), sizeof format) != sizeof format ||
        mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR ||
        mmioCreateChunk(file, &writer->data, 0) != MMSYSERR_NOERROR) {
        error = "cannot write the WAVE header";
        mmioClose(file, 0);
        delete writer;
        return nullptr;
    }
    return writer;
}

bool wave_write(wave_writer *writer, const void *pcm, size_t bytes, std::string &error) {
    if (mmioWrite(writer->file, static_cast<const char *>(pcm), static_cast<LONG>(bytes)) !=
        static_cast<LONG>(bytes)) {
        error = "cannot write the samples";
        return false;
    }
    return true;
}

bool wave_close(wave_writer *writer, std::string &error) {
    // The inner chunk goes first, since the RIFF size covers it.
    bool ok = mmioAscend(writer->file, &writer->data, 0) == MMSYSERR_NOERROR &&
              mmioAscend(writer->file, &writer->riff, 0) == MMSYSERR_NOERROR;
    // The close stands left of && so that it runs even after a failed ascend.
    ok = mmioClose(writer->file, 0) == MMSYSERR_NOERROR && ok;
    delete writer;
    if (!ok)
        error = "cannot finish the WAVE file";
    return ok;
}
