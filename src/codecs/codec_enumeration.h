// What the video and audio catalogues share: the walk over the runtime's
// codecs of one kind, last codec first, into a table built once per
// process, and the objects it holds on the way.
#ifndef TESSRA_CODECS_CODEC_ENUMERATION_H
#define TESSRA_CODECS_CODEC_ENUMERATION_H

#include "lifecycle/module_state.h"

#include <cstdint>

// What an enumeration holds at any moment; each member is released or
// freed at its end if it was obtained.
struct codec_enumeration {
    IWMProfileManager *manager;
    IWMCodecInfo *codec_info;
    IWMStreamConfig *stream_config;
    IWMMediaProps *props; // the video catalogue keeps its IWMVideoMediaProps here
    WM_MEDIA_TYPE *block;
    DWORD block_size;
};

// Looks through the formats of codec `codec` for the first one that lists
// it, storing each format's values in `entry` on the way; *listed is 1
// when one was found. A failure ends the enumeration.
typedef HRESULT (*codec_scan_fn)(codec_enumeration &run, DWORD codec, codec_entry &entry,
                                 int32_t *listed);

// The body of both inits: the table's count when it is built already;
// otherwise COM, the codec count, the table, and every codec scanned, each
// listed one counted. 0 when anything before the table fails (the next
// call starts again); after a later failure the table keeps what was
// counted. Everything obtained is given back before it returns.
int32_t codec_catalogue_init(codec_table &table, const GUID &kind, codec_scan_fn scan);

#endif
