// What the two codec enumerations share: the table they build, the name
// of each codec, and the index-based look-ups of the getters.
#ifndef TESSRA_CODECS_CODEC_TABLE_H
#define TESSRA_CODECS_CODEC_TABLE_H

#include "lifecycle/module_state.h"

#include <cstdint>

// Allocates a zeroed table with room for `count` entries into `table`
// (count 0). 0 when it cannot be allocated (or its size does not fit),
// leaving `table` unbuilt.
int32_t codec_table_build(codec_table &table, DWORD count);

// Fetches the name of codec `index` of `kind` through IWMCodecInfo2 and
// stores it, cut to fit and zero-terminated, into `entry`. The result of
// the name query is not looked at: a codec without a name gets an empty
// one. Only the query for IWMCodecInfo2 can fail.
HRESULT codec_name_fetch(IWMCodecInfo *codec_info, const GUID &kind, DWORD index,
                         codec_entry &entry);

// The counted entry at `index`, or null for an index outside the table or
// a table not built.
const codec_entry *codec_table_entry(const codec_table &table, int32_t index);

#endif
