#include "codecs/codec_table.h"

#include "metadata/ansi_text.h"

enum { codec_name_units = 256 };

int32_t codec_table_build(codec_table &table, DWORD count) {
    // The count comes from the runtime; a size that wraps would give a
    // table smaller than the entries written into it. Room for one entry
    // at least, so that an empty table is still a block.
    SIZE_T room = count ? count : 1;
    if (room > static_cast<SIZE_T>(-1) / sizeof(codec_entry))
        return 0;
    void *entries = heap_alloc_zeroed(room * sizeof(codec_entry));
    if (!entries)
        return 0;
    table.entries = static_cast<codec_entry *>(entries);
    table.count = 0;
    return 1;
}

HRESULT codec_name_fetch(IWMCodecInfo *codec_info, const GUID &kind, DWORD index,
                         codec_entry &entry) {
    IWMCodecInfo2 *codec_info2 = nullptr;
    HRESULT hr =
        codec_info->QueryInterface(IID_IWMCodecInfo2, reinterpret_cast<void **>(&codec_info2));
    if (FAILED(hr))
        return hr;
    WCHAR name[codec_name_units] = {};
    DWORD length = codec_name_units;
    codec_info2->GetCodecName(kind, index, name, &length);
    release_interface(codec_info2);
    // The name is read only within its buffer, terminated or not.
    utf16_to_ansi(name, codec_name_units, entry.name, sizeof entry.name);
    return S_OK;
}

const codec_entry *codec_table_entry(const codec_table &table, int32_t index) {
    if (!table.entries || index < 0 || index >= table.count)
        return nullptr;
    return &table.entries[index];
}
