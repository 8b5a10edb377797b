// A reader handle over a scripted file, made directly from the runtime's
// reader, so that the attribute reads can be tested on files that need
// no streams.
#ifndef TESSRA_TESTS_METADATA_READER_HANDLE_H
#define TESSRA_TESTS_METADATA_READER_HANDLE_H

#include "lifecycle/com.h"
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "tessra_test.h"

#include <string>

// A handle holding an open reader of the file `name`, or null (with a test
// failure). Give it back with handle_release.
inline wm_handle *open_reader_handle(const std::string &name) {
    if (!com_ensure()) {
        ADD_FAILURE() << "COM could not be initialised";
        return nullptr;
    }
    IWMSyncReader *reader = nullptr;
    if (FAILED(platform_binding.create_sync_reader(nullptr, 0, &reader))) {
        ADD_FAILURE() << "no reader";
        return nullptr;
    }
    std::u16string path = utf16(name);
    if (FAILED(reader->Open(path.c_str()))) {
        ADD_FAILURE() << "the reader cannot open " << name;
        reader->Release();
        return nullptr;
    }
    wm_handle *handle = handle_allocate();
    handle->reader = reader;
    return handle;
}

#endif
