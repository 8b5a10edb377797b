// What the tests of the runtime's reading side share: a reader with a file
// open, the runtime's and the process's holdings before and after, and the
// video stream a reader reads, opened as the reader opens it.
#ifndef TESSRA_TESTS_RUNTIME_READ_SUPPORT_H
#define TESSRA_TESTS_RUNTIME_READ_SUPPORT_H

#include "media_tools.h"
#include "memory_blocks.h"
#include "module/process.h"
#include "object.h"
#include "read/media_file.h"
#include "read/reader.h"
#include "read/video_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A reader with `path` open (null when it cannot be), released at the end
// of its scope.
struct open_reader {
    IWMSyncReader *reader = ffrt::make_reader();
    explicit open_reader(const std::string &path) {
        std::u16string name(path.begin(), path.end());
        if (reader && reader->Open(name.c_str()) != S_OK) {
            reader->Release();
            reader = nullptr;
        }
    }
    ~open_reader() {
        if (reader)
            reader->Release();
    }
    open_reader(const open_reader &) = delete;
    open_reader &operator=(const open_reader &) = delete;
};

// Everything the runtime and the process hold.
struct holdings {
    long objects = ffrt::live_objects();
    long heap = ffrt::live_heap_blocks();
    long co_task = ffrt::live_co_task_blocks();
    long bstrs = ffrt::live_bstrs();
    int descriptors = media::open_descriptors();
};

inline void expect_same(const holdings &before) {
    holdings now;
    EXPECT_EQ(now.objects, before.objects);
    EXPECT_EQ(now.heap, before.heap);
    EXPECT_EQ(now.co_task, before.co_task);
    EXPECT_EQ(now.bstrs, before.bstrs);
    EXPECT_EQ(now.descriptors, before.descriptors);
}

// The video stream of `path` a reader reads, opened as the reader opens it
// (`decode` false: for its times only); null when there is none.
inline std::unique_ptr<ffrt::video_source> open_video(const std::string &path, bool decode = true) {
    ffrt::media_file file;
    if (!ffrt::read_media_file(path, file))
        return nullptr;
    for (const ffrt::media_stream &s : file.streams) {
        if (!s.video || !s.deliverable)
            continue;
        std::unique_ptr<ffrt::video_source> source;
        if (ffrt::video_source::open(path, s.index, s.frame_rate, s.lead, file.origin, decode,
                                     source) < 0)
            return nullptr;
        if (decode)
            source->pass_over_after(ffrt::damage_limit(file.duration));
        return source;
    }
    return nullptr;
}

#endif
