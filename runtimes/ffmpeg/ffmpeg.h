// FFmpeg's C headers, as this runtime uses them.
#ifndef TESSRA_FFMPEG_FFMPEG_H
#define TESSRA_FFMPEG_FFMPEG_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/murmur3.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#endif
