// PNG files through the Windows Imaging Component's PNG encoder, which
// takes rows in B, G, R order as they are.
#include "image.h"

#include <windows.h>

#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Gives, for example, "creating the file failed (0x80070005)".
std::string hresult_text(const char *step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", step,
                  static_cast<unsigned long>(result));
    return text;
}

// Takes the pointer by reference to null it, and accepts null, so a half-built set of objects can
// be released the same way as a full one.
template <typename T> void release(T *&object) {
    if (object)
        object->Release();
    object = nullptr;
}

// Owns every interface encode obtains, so each early return there releases just what had been
// made. It has to be destroyed while COM is still initialized on the thread.
struct png_encoding {
    IWICImagingFactory *factory = nullptr;
    IWICStream *stream = nullptr;
    IStream *memory = nullptr; // for standard output: the PNG is made in memory first
    IWICBitmapEncoder *encoder = nullptr;
    IWICBitmapFrameEncode *frame = nullptr;
    IPropertyBag2 *options = nullptr;

    // Users go before what they use: the frame before its encoder, the encoder before the stream
    // it writes to, the factory last.
    ~png_encoding() {
        release(options);
        release(frame);
        release(encoder);
        release(stream);
        release(memory);
        release(factory);
    }
};

// The PNG made in memory, down standard output.
bool copy_to_standard_output(IStream *memory, std::string &error) {
    // The block still belongs to the stream, so it is unlocked below but not freed.
    HGLOBAL block = nullptr;
    HRESULT result = GetHGlobalFromStream(memory, &block);
    if (FAILED(result)) {
        error = hresult_text("reading the memory stream", result);
        return false;
    }
    // The memory block can be larger than the PNG in it; the stream's own size says how many bytes
    // to write.
    STATSTG about{};
    memory->Stat(&about, STATFLAG_NONAME);
    size_t size = static_cast<size_t>(about.cbSize.QuadPart);
    const void *bytes = GlobalLock(block);
    // The flush is part of the test because a write error may show only when the buffered bytes go
    // out.
    bool written = bytes && std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0;
    if (bytes)
        GlobalUnlock(block);
    if (!written)
        error = "cannot write to standard output";
    return written;
}

// A null path means standard output. Needs COM initialized on this thread and packed at 3 bytes
// per pixel; on failure error names the step that failed.
bool encode(png_encoding &png, const wchar_t *path, image &packed, std::string &error) {
    HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void **>(&png.factory));
    if (FAILED(result)) {
        error = hresult_text("creating the imaging factory", result);
        return false;
    }
    // SetPixelFormat may replace this with the nearest format the encoder supports, hence the
    // comparison after the setup.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    UINT stride = static_cast<UINT>(packed.row_bytes());
    UINT size = static_cast<UINT>(packed.pixels.size());
    // Each step runs only when the ones before it succeeded.
    if (path) {
        if (FAILED(result = png.factory->CreateStream(&png.stream)) ||
            FAILED(result = png.stream->InitializeFromFilename(path, GENERIC_WRITE))) {
            error = hresult_text("creating the file", result);
            // TRUE in CreateStreamOnHGlobal hands the memory block to the stream, which frees it
            // on its last release.
            return false;
        }
    } else if (FAILED(result = CreateStreamOnHGlobal(nullptr, TRUE, &png.memory))) {
        error = hresult_text("making a memory stream", result);
        return false;
    }
    IStream *target = path ? static_cast<IStream *>(png.stream) : png.memory;
    // The order is WIC's: the encoder needs its stream before it can make a frame, and the frame
    // must be initialized before its size and format are set. The chain stops at the first failure
    // with its code in result.
    if (FAILED(result =
                   png.factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &png.encoder)) ||
        FAILED(result = png.encoder->Initialize(target, WICBitmapEncoderNoCache)) ||
        FAILED(result = png.encoder->CreateNewFrame(&png.frame, &png.options)) ||
        FAILED(result = png.frame->Initialize(png.options)) ||
        FAILED(result = png.frame->SetSize(packed.width, packed.height)) ||
        FAILED(result = png.frame->SetPixelFormat(&format))) {
        error = hresult_text("setting up the PNG encoder", result);
        return false;
    }
    if (format != GUID_WICPixelFormat24bppBGR) {
        error = "the PNG encoder does not take 24-bit BGR rows";
        return false;
    }
    // The frame is committed before the encoder, whose commit completes the PNG; the memory stream
    // is not copied out until both have succeeded.
    if (FAILED(result =
                   png.frame->WritePixels(packed.height, stride, size, packed.pixels.data())) ||
        FAILED(result = png.frame->Commit()) || FAILED(result = png.encoder->Commit())) {
        error = hresult_text("encoding the PNG", result);
        return false;
    }
    return path || copy_to_standard_output(png.memory, error);
}

} // namespace

bool write_png(const char *path, const image &picture, std::string &error) {
    image packed = convert_depth(picture, 3);
    const bool to_stdout = std::strcmp(path, "-") == 0;
    // The first call only measures, terminating zero included. If it fails, the vector still holds
    // one zero, an empty wide string.
    int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::vector<wchar_t> wide(units > 0 ? units : 1);
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units);
    // COM for the encoder, on this thread, balanced here whoever made it first.
    HRESULT com = CoInitialize(nullptr);
    bool written;
    {
        // This scope ends before CoUninitialize, so the interfaces are released while COM is up,
        // and the file stream is let go before DeleteFileA runs.
        png_encoding png;
        written = encode(png, to_stdout ? nullptr : wide.data(), packed, error);
    }
    // S_FALSE, for a thread already initialized, is a success too and needs its own
    // CoUninitialize; a failed call must not be balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!written && !to_stdout)
        DeleteFileA(path);
    return written;
}
