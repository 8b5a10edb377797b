// Real files written by Windows tools and other muxers, kept in
// tests/media/windows (provenance in its SOURCES.md): one row per file,
// with what opening it must give. The video and audio tests run over the
// same rows.
#ifndef TESSRA_TESTS_FFMPEG_WINDOWS_FILES_H
#define TESSRA_TESTS_FFMPEG_WINDOWS_FILES_H

#include <string>
#include <vector>

struct windows_file {
    const char *name;    // file name in the shared folder
    const char *refusal; // wm_open's message, or nullptr when the file opens
    bool video;          // the library reads a video stream
    bool audio;          // the library reads an audio stream
};

// The folder that holds the files.
std::string windows_media_dir();

// The folder of other projects' test data beside the checkout
// (../shared/media/github, provenance in its SOURCES.md).
std::string github_media_dir();

// Every media file of one of those folders, in name order (SOURCES.md and
// hidden files left out); none when the folder is not there.
std::vector<std::string> media_files_in(const std::string &dir);

inline const std::vector<windows_file> &windows_files() {
    static const std::vector<windows_file> rows = {
        {"audioscan__bug17355-picture-offset.wma", nullptr, false, true},
        // Encrypted: its one stream is listed, and not read.
        {"audioscan__drm.wma", "File not supported", false, false},
        // Its flags say not seekable, yet it is complete, of fixed-size
        // packets: the runtime seeks it by packets. A JFIF picture stream
        // (not read) and MP3 audio.
        {"audioscan__jfif.wma", nullptr, false, true},
        // A broadcast, not seekable.
        {"audioscan__wma-live.wma", "Could not get info from file", false, false},
        {"audioscan__wma92-48k-pro.wma", nullptr, false, true},
        {"audioscan__wma92-lossless.wma", nullptr, false, true},
        {"audioscan__wma92-mbr.wma", nullptr, false, true},
        // No data packets.
        {"audioscan__wma92-multiple-tags.wma", "File not supported", false, false},
        {"audioscan__wma92-vbr.wma", nullptr, false, true},
        {"audioscan__wma92-voice.wma", nullptr, false, true},
        // Its video stream has no packets.
        {"audioscan__wmv92-with-audio.wmv", nullptr, false, true},
        {"audioscan__wmv92.wmv", nullptr, true, false},
        {"mimetype__asf.asf", nullptr, true, true},
        {"quodlibet__test.asf", nullptr, false, true},
        {"quodlibet__test.wma", nullptr, false, true},
        // Two frames a second apart and no rate recorded anywhere: the
        // spacing of its packets gives one.
        {"sage__example.wmv", nullptr, true, false},
        {"totem__asf-with-asx-suffix.asx", nullptr, true, true},
    };
    return rows;
}

#endif
