/*
 * Puts the stored texts into the writer's header and then begins writing. The attributes go in
 * first because the header must be filled before BeginWriting. The flag writing_started is set
 * only once both steps have succeeded, and from then on a call returns 1 without touching the
 * writer.
 */
#include "write/start_writing.h"

#include "lifecycle/text_attributes.h"

namespace {

// Every attribute goes in as the whole field: 256 units, 512 bytes.
const DWORD attribute_bytes = text_units * sizeof(WCHAR);

HRESULT add_text_attributes(wm_handle *handle) {
    IWMHeaderInfo3 *header = nullptr;
    HRESULT hr =
        handle->writer->QueryInterface(IID_IWMHeaderInfo3, reinterpret_cast<void **>(&header));
    if (FAILED(hr))
        return hr;
    for (const text_attribute &attribute : text_attributes) {
        const WCHAR *text = handle->*attribute.field;
        // An empty field adds no attribute; if all are empty, hr is still the success of
        // QueryInterface.
        if (text[0] == 0)
            continue;
        WORD index = 0;
        // Stream number 0 stands for the file as a whole.
        hr = header->AddAttribute(0, attribute.name, &index, WMT_TYPE_STRING, 0,
                                  reinterpret_cast<const BYTE *>(text), attribute_bytes);
        if (FAILED(hr))
            break;
    }
    release_interface(header);
    return hr;
}

} // namespace

int32_t start_writing(wm_handle *handle) {
    if (handle->write.writing_started)
        return 1;
    if (handle->metadata_set && FAILED(add_text_attributes(handle)))
        return 0;
    if (FAILED(handle->writer->BeginWriting()))
        return 0;
    handle->write.writing_started = 1;
    return 1;
}
