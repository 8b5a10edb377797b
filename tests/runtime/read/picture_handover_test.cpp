// The pictures decoding ahead hands to the converting thread: a copy holds
// every byte of every row of every plane the decoder's picture shows, in
// buffers of its own that outlive the pool they came from; what cannot be
// copied plane by plane is refused, not half copied. And the way of
// handing over follows what the trial of both measured.
#include "read/decoder_state.h"
#include "read/handover_trial.h"
#include "read/picture_copy.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <random>

namespace {

// A picture as a decoder hands it out, every byte of its buffers random,
// the padding past each row too.
ffrt::frame_ptr random_picture(AVPixelFormat format, int width, int height, unsigned seed) {
    ffrt::frame_ptr picture(av_frame_alloc());
    if (!picture)
        return nullptr;
    picture->format = format;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    std::mt19937 random(seed);
    for (int i = 0; i < AV_NUM_DATA_POINTERS && picture->buf[i]; i++)
        for (size_t b = 0; b < picture->buf[i]->size; b++)
            picture->buf[i]->data[b] = static_cast<uint8_t>(random());
    picture->pts = seed;
    picture->color_range = AVCOL_RANGE_JPEG;
    return picture;
}

bool overlaps(const AVFrame *a, const AVFrame *b) {
    for (int i = 0; i < AV_NUM_DATA_POINTERS && a->buf[i]; i++)
        for (int j = 0; j < AV_NUM_DATA_POINTERS && b->buf[j]; j++)
            if (a->buf[i]->data < b->buf[j]->data + b->buf[j]->size &&
                b->buf[j]->data < a->buf[i]->data + a->buf[i]->size)
                return true;
    return false;
}

// Odd sizes whose chroma rows and row ends are not whole vectors, the
// layouts decoders give, and a change of size and format between pictures
// of one pool.
TEST(PictureCopy, HoldsEveryPixelInABufferOfItsOwn) {
    struct shape {
        AVPixelFormat format;
        int width, height;
    };
    const shape shapes[] = {
        {AV_PIX_FMT_YUV420P, 640, 360},  {AV_PIX_FMT_YUV420P, 853, 481},
        {AV_PIX_FMT_YUV420P, 1, 1},      {AV_PIX_FMT_YUV420P, 17, 3},
        {AV_PIX_FMT_YUV422P, 35, 9},     {AV_PIX_FMT_YUV444P, 31, 7},
        {AV_PIX_FMT_YUVA420P, 33, 5},    {AV_PIX_FMT_NV12, 45, 11},
        {AV_PIX_FMT_GRAY8, 19, 4},       {AV_PIX_FMT_BGR24, 23, 6},
        {AV_PIX_FMT_YUV420P10LE, 29, 5}, {AV_PIX_FMT_YUV420P, 640, 360},
    };
    ffrt::picture_pool pool;
    unsigned seed = 1;
    for (const shape &s : shapes) {
        SCOPED_TRACE(::testing::Message()
                     << av_get_pix_fmt_name(s.format) << " " << s.width << "x" << s.height);
        // Two at a time, the second while the first is still held.
        ffrt::frame_ptr pictures[2], copies[2];
        for (int i = 0; i < 2; i++) {
            pictures[i] = random_picture(s.format, s.width, s.height, seed++);
            copies[i].reset(av_frame_alloc());
            ASSERT_TRUE(pictures[i] && copies[i]);
            ASSERT_TRUE(pool.copy(pictures[i].get(), copies[i].get()));
        }
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(ffrt::same_picture(copies[i].get(), pictures[i].get()));
            EXPECT_FALSE(overlaps(copies[i].get(), pictures[i].get()));
            EXPECT_EQ(copies[i]->pts, pictures[i]->pts);
            EXPECT_EQ(copies[i]->color_range, AVCOL_RANGE_JPEG);
        }
        EXPECT_FALSE(overlaps(copies[0].get(), copies[1].get()));
    }
}

TEST(PictureCopy, OutlivesItsPool) {
    ffrt::frame_ptr picture = random_picture(AV_PIX_FMT_YUV420P, 99, 41, 7);
    ffrt::frame_ptr copy(av_frame_alloc());
    ASSERT_TRUE(picture && copy);
    {
        ffrt::picture_pool pool;
        ASSERT_TRUE(pool.copy(picture.get(), copy.get()));
    }
    EXPECT_TRUE(ffrt::same_picture(copy.get(), picture.get()));
}

// Refused, with nothing held: a palette, rows stored bottom up, rows
// shorter than the picture's width.
TEST(PictureCopy, RefusesWhatItCannotCopyRowByRow) {
    ffrt::picture_pool pool;
    ffrt::frame_ptr copy(av_frame_alloc());
    ASSERT_TRUE(copy);

    ffrt::frame_ptr palette = random_picture(AV_PIX_FMT_PAL8, 16, 16, 3);
    ASSERT_TRUE(palette);
    EXPECT_FALSE(pool.copy(palette.get(), copy.get()));
    EXPECT_EQ(copy->buf[0], nullptr);

    ffrt::frame_ptr flipped = random_picture(AV_PIX_FMT_YUV420P, 32, 8, 4);
    ASSERT_TRUE(flipped);
    for (int p = 0; p < 3; p++) {
        int rows = p ? 4 : 8;
        flipped->data[p] += static_cast<ptrdiff_t>(rows - 1) * flipped->linesize[p];
        flipped->linesize[p] = -flipped->linesize[p];
    }
    EXPECT_FALSE(pool.copy(flipped.get(), copy.get()));
    EXPECT_EQ(copy->buf[0], nullptr);

    ffrt::frame_ptr narrow = random_picture(AV_PIX_FMT_YUV420P, 64, 8, 5);
    ASSERT_TRUE(narrow);
    narrow->width = 4096; // rows of 64 bytes or so claimed to show 4096 pixels
    EXPECT_FALSE(pool.copy(narrow.get(), copy.get()));
    EXPECT_EQ(copy->buf[0], nullptr);
}

// Frames read the trial's way, each taking `by_reference` or `by_copy`
// seconds as it is handed over; how many went as copies.
int copies_among(ffrt::handover_trial &trial, int frames, double by_reference, double by_copy) {
    int copies = 0;
    for (int i = 0; i < frames; i++) {
        bool copy = trial.copies();
        copies += copy;
        trial.took(copy ? by_copy : by_reference);
    }
    return copies;
}

TEST(HandoverTrial, KeepsTheFasterWayAndTriesAgain) {
    ffrt::handover_trial trial;
    // A round: both ways tried, then the faster kept; the next round tries
    // again, and follows a change of the cores' costs.
    EXPECT_EQ(copies_among(trial, 512, 0.004, 0.003), 512 - 32);
    EXPECT_EQ(copies_among(trial, 512, 0.003, 0.004), 32);
    EXPECT_EQ(copies_among(trial, 64, 0.004, 0.003), 32);
    EXPECT_TRUE(trial.copies());
}

} // namespace
