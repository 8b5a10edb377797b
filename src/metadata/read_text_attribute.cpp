#include "metadata/read_text_attribute.h"

#include "metadata/ansi_text.h"

namespace {

// Asks the header for the value's length, then for the value into a heap
// block of that length. *value receives the block (the caller frees it)
// and *length its size in bytes.
HRESULT fetch_attribute(IWMHeaderInfo *header, const WCHAR *name, BYTE **value, WORD *length) {
    WORD stream = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
    *length = 0;
    HRESULT hr = header->GetAttributeByName(&stream, name, &type, nullptr, length);
    if (FAILED(hr))
        return hr;
    *value = static_cast<BYTE *>(heap_alloc(*length));
    if (!*value)
        return E_OUTOFMEMORY;
    // The runtime may report another length on the second call; the block
    // keeps the one it was made for.
    WORD filled = *length;
    return header->GetAttributeByName(&stream, name, &type, *value, &filled);
}

} // namespace

int32_t read_text_attribute(wm_handle *handle, char *buffer, const WCHAR *name) {
    buffer[0] = 0;
    if (!handle->reader)
        return 0;
    IWMHeaderInfo *header = nullptr;
    if (FAILED(
            handle->reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header))))
        return 0;
    BYTE *value = nullptr;
    WORD length = 0;
    HRESULT hr = fetch_attribute(header, name, &value, &length);
    if (SUCCEEDED(hr)) {
        // The value is taken as text whatever its type, but only within
        // its length: one that is not zero-terminated there ends with it.
        utf16_to_ansi(reinterpret_cast<const WCHAR *>(value), length / 2, buffer,
                      attribute_text_bytes);
    }
    release_interface(header);
    heap_free(value);
    return SUCCEEDED(hr) ? 1 : 0;
}
