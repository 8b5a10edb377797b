// The ASF header objects the library's calls do not report: the file's
// size and duration, every stream with its codec and bit rate (those the
// library does not read as well), and the codec list's names, as the ASF
// library (asf/) parses them, so that every build of the command
// (tessra.exe too) has them.
#ifndef TESSRA_TOOL_ASF_HEADER_H
#define TESSRA_TOOL_ASF_HEADER_H

#include <asf/header.h>

#include <cstdint>
#include <string>

using asf_stream_kind = asf::stream_kind;
using asf_stream = asf::stream;
using asf_codec = asf::codec;
using asf_attribute = asf::attribute;
using asf_header = asf::header;
using asf::is_asf_start;

// Reads and parses the header of the file at path (its first 16 MiB when
// it is larger). False with a reason ("not a Windows Media file", "the
// file's header is cut short", ...) when it has none that parses.
bool read_asf_header(const char *path, asf_header &header, std::string &error);

// A codec's usual name for a video FOURCC or an audio format tag, or null.
const char *known_video_codec(uint32_t fourcc);
const char *known_audio_codec(uint16_t tag);

#endif
