/*
 * Fills a codec table by asking the runtime for the codecs of one kind and letting a scan callback
 * decide which are listed. The inner walk returns at the first failure, while the outer function
 * owns the run record and gives back whatever it holds on either outcome.
 */
#include "codecs/codec_enumeration.h"

#include "codecs/codec_table.h"
#include "lifecycle/com.h"

namespace {

int32_t enumerate_codecs(codec_enumeration &run, codec_table &table, const GUID &kind,
                         codec_scan_fn scan) {
    if (FAILED(platform_binding.create_profile_manager(&run.manager)))
        return 0;
    if (FAILED(run.manager->QueryInterface(IID_IWMCodecInfo,
                                           reinterpret_cast<void **>(&run.codec_info))))
        return 0;
    DWORD codec_count = 0;
    if (FAILED(run.codec_info->GetCodecInfoCount(kind, &codec_count)))
        return 0;
    if (!codec_table_build(table, codec_count))
        return 0;
    // The test sees the value before the decrement, so a count of 3 visits 2, 1, 0 and a count of
    // 0 visits nothing.
    for (DWORD codec = codec_count; codec-- > 0;) {
        codec_entry &entry = table.entries[table.count];
        if (FAILED(codec_name_fetch(run.codec_info, kind, codec, entry)))
            return 0;
        int32_t listed = 0;
        if (FAILED(scan(run, codec, entry, &listed)))
            return 0;
        // An unlisted codec adds 0, so the next one reuses its entry: if codec 1 of 2, 1, 0 is not
        // listed, codec 0 goes into entry 1.
        table.count += listed;
    }
    return table.count;
}

} // namespace

int32_t codec_catalogue_init(codec_table &table, const GUID &kind, codec_scan_fn scan) {
    if (table.entries)
        return table.count;
    if (!com_ensure())
        return 0;
    codec_enumeration run = {};
    int32_t count = enumerate_codecs(run, table, kind, scan);
    heap_free(run.block);
    release_interface(run.codec_info);
    // A fetch that failed after getting the format's configuration hands
    // it over all the same.
    release_interface(run.stream_config);
    release_interface(run.props);
    release_interface(run.manager);
    return count;
}
