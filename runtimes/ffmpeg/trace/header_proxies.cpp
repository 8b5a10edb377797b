// Header attributes traced: each name with its type and value (texts as
// text, numbers as numbers, other values by their size).
#include "trace/proxy.h"

#include <cstring>
#include <new>

namespace ffrt {
namespace trace {
namespace {

const char *type_name(WMT_ATTR_DATATYPE type) {
    switch (type) {
    case WMT_TYPE_DWORD:
        return "DWORD";
    case WMT_TYPE_STRING:
        return "STRING";
    case WMT_TYPE_BINARY:
        return "BINARY";
    case WMT_TYPE_BOOL:
        return "BOOL";
    case WMT_TYPE_QWORD:
        return "QWORD";
    case WMT_TYPE_WORD:
        return "WORD";
    case WMT_TYPE_GUID:
        return "GUID";
    }
    // Reached for a number outside the enumerators, which an attribute may still carry.
    return "unknown type";
}

// `length` bytes of a value of `type`, read only within them.
void add_value(call_line &line, WMT_ATTR_DATATYPE type, const BYTE *value, size_t length) {
    line.add("%s ", type_name(type));
    if (!value) {
        line.add("(%zu bytes)", length);
        return;
    }
    // Numbers are copied out because the bytes need not be aligned. A value too short for its type
    // falls through to the last branch and is shown by its size.
    if ((type == WMT_TYPE_DWORD || type == WMT_TYPE_BOOL) && length >= 4) {
        uint32_t number;
        std::memcpy(&number, value, sizeof number);
        line.add("%u", static_cast<unsigned>(number));
    } else if (type == WMT_TYPE_QWORD && length >= 8) {
        uint64_t number;
        std::memcpy(&number, value, sizeof number);
        line.time(number);
    } else if (type == WMT_TYPE_WORD && length >= 2) {
        uint16_t number;
        std::memcpy(&number, value, sizeof number);
        line.add("%u", static_cast<unsigned>(number));
    } else if (type == WMT_TYPE_STRING) {
        // The units the value holds, copied out: the bytes need not be
        // aligned for UTF-16.
        WCHAR units[257] = {};
        // At most 256 units are copied into 257, so a zero always ends them. A value of 10 bytes
        // gives 5 units, and an odd last byte is left out.
        size_t count = length / 2 < 256 ? length / 2 : 256;
        std::memcpy(units, value, count * 2);
        line.text(units, count);
    } else {
        line.add("(%zu bytes)", length);
    }
}

// Shared by both header interfaces, which declare this method alike. The base depends on `I`, so
// its members need `this->` to be found.
template <typename I> class header_methods : public proxy<I> {
  public:
    using proxy<I>::proxy;

    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD *stream, LPCWSTR name,
                                                 WMT_ATTR_DATATYPE *type, BYTE *value,
                                                 WORD *length) override {
        // Both are taken before the call, because the real object may overwrite them; `room` is
        // the size of the block the caller offered.
        WORD stream_in = stream ? *stream : 0;
        WORD room = length ? *length : 0;
        HRESULT hr = this->real_->GetAttributeByName(stream, name, type, value, length);
        call_line line = this->call("GetAttributeByName");
        line.add("stream %u, ", stream_in).text(name);
        if (value)
            line.add(", block %u bytes", room);
        else
            line.add(", size query");
        line.result(hr);
        if (SUCCEEDED(hr) && type && length) {
            line.add(", ");
            // Never reads past the caller's block: with 16 bytes offered and 40 reported, 16 are
            // read; with 8 reported, 8. In a size query there is no block, and the reported length
            // is used just for display.
            WORD got = *length < room || !value ? *length : room;
            add_value(line, *type, value, got);
            line.add(", %u bytes", *length);
        }
        return hr;
    }
};

class traced_header final : public header_methods<IWMHeaderInfo> {
  public:
    traced_header(channel where, IWMHeaderInfo *real)
        : header_methods(where, real, IID_IWMHeaderInfo, "IWMHeaderInfo") {}
};

class traced_header3 final : public header_methods<IWMHeaderInfo3> {
  public:
    traced_header3(channel where, IWMHeaderInfo3 *real)
        : header_methods(where, real, IID_IWMHeaderInfo3, "IWMHeaderInfo3") {}

    HRESULT STDMETHODCALLTYPE AddAttribute(WORD stream, LPCWSTR name, WORD *index,
                                           WMT_ATTR_DATATYPE type, WORD language, const BYTE *value,
                                           DWORD length) override {
        // The value is the caller's input, so it is logged even when the call fails; the index is
        // an output and is read only after success.
        HRESULT hr = real_->AddAttribute(stream, name, index, type, language, value, length);
        call_line line = call("AddAttribute");
        line.add("stream %u, ", stream).text(name).add(", ");
        add_value(line, type, value, length);
        line.add(", %u bytes, language %u", static_cast<unsigned>(length), language).result(hr);
        if (SUCCEEDED(hr) && index)
            line.add(", index %u", *index);
        return hr;
    }
};

} // namespace

// As with header3_proxy, a failed allocation gives null, so the caller has to test the result
// before handing it out.
IWMHeaderInfo *header_proxy(channel where, IWMHeaderInfo *real) {
    return new (std::nothrow) traced_header(where, real);
}

IWMHeaderInfo3 *header3_proxy(channel where, IWMHeaderInfo3 *real) {
    return new (std::nothrow) traced_header3(where, real);
}

} // namespace trace
} // namespace ffrt
