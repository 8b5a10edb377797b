// The FFmpeg runtime linked straight into a test program with the core,
// the way libtessra.so holds it, so that its accounting can be read: every
// COM object and every block it hands out is given back, COM answers per
// thread as Windows does, the module binds by name, and the media
// detector answers what the library relies on.
#include "media_tools.h"
#include "module/process.h"
#include "object.h"
#include "platform/platform.h"
#include "read/audio_source.h"
#include "tessra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

// The library attached as the loader attaches libtessra.so.
class attached_library : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr)); }
    void TearDown() override { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
};
const auto *attach = ::testing::AddGlobalTestEnvironment(new attached_library);

struct accounting {
    long objects = ffrt::live_objects();
    long heap = ffrt::live_heap_blocks();
    long co_task = ffrt::live_co_task_blocks();
    long bstrs = ffrt::live_bstrs();
};

void expect_same(const accounting &before) {
    accounting now;
    EXPECT_EQ(now.objects, before.objects);
    EXPECT_EQ(now.heap, before.heap);
    EXPECT_EQ(now.co_task, before.co_task);
    EXPECT_EQ(now.bstrs, before.bstrs);
}

const std::string &av_file() {
    static const std::string path = [] {
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 160, 120, "30000/1001", 12};
        recipe.audio = media::audio_recipe{};
        recipe.seconds = 2;
        recipe.metadata = {{"Title", "A title"}};
        std::string made = media::scratch_path("runtime.wmv");
        return media::make_asf(made, recipe) ? made : std::string();
    }();
    return path;
}

std::u16string wide(const std::string &ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A reader from the module's entry point, with `path` open; null on failure.
IWMSyncReader *open_reader(HMODULE module, const std::string &path) {
    auto create =
        reinterpret_cast<WMCreateSyncReader_fn>(GetProcAddress(module, "WMCreateSyncReader"));
    IWMSyncReader *reader = nullptr;
    if (!create || create(nullptr, 0, &reader) != S_OK)
        return nullptr;
    std::u16string name = wide(path);
    if (reader->Open(name.c_str()) != S_OK) {
        reader->Release();
        return nullptr;
    }
    return reader;
}

TEST(Runtime, TheModuleBindsByNameWithItsFourEntryPoints) {
    HMODULE module = LoadLibraryA("WMVCORE.DLL");
    ASSERT_NE(module, nullptr);
    for (const char *name :
         {"WMCreateSyncReader", "WMCreateIndexer", "WMCreateWriter", "WMCreateProfileManager"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, "WMCreateEditor"), nullptr);
    auto indexer = reinterpret_cast<WMCreateIndexer_fn>(GetProcAddress(module, "WMCreateIndexer"));
    IUnknown *made = reinterpret_cast<IUnknown *>(1);
    EXPECT_LT(indexer(&made), 0); // bound, never meant to be called: it refuses
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryA("other.dll"), nullptr);
}

TEST(Runtime, CoInitializeAnswersPerThread) {
    auto first_then_again = [] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitialize(nullptr), S_OK); // undone: S_OK again
        CoUninitialize();
    };
    first_then_again();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    std::thread other(first_then_again); // COM is per thread
    other.join();
    IUnknown *object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Release(), 0u);
    CoUninitialize();
    std::thread uninitialised([] {
        void *object = reinterpret_cast<void *>(1);
        EXPECT_LT(
            CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet, &object),
            0);
        EXPECT_EQ(object, nullptr);
    });
    uninitialised.join();
}

TEST(Runtime, StringsAndBlocksAreCounted) {
    accounting before;
    BSTR text = SysAllocString(u"wide text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(text)[-1], 18u); // its length in bytes
    EXPECT_EQ(std::u16string(text), u"wide text");
    void *block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t *>(block)[99], 0);
    EXPECT_EQ(ffrt::live_bstrs(), before.bstrs + 1);
    EXPECT_EQ(ffrt::live_heap_blocks(), before.heap + 1);
    SysFreeString(text);
    HeapFree(GetProcessHeap(), 0, block);
    expect_same(before);
}

TEST(Runtime, ALibraryRoundOfReadingGivesEverythingBack) {
    ASSERT_FALSE(av_file().empty());
    accounting before;
    const char *error = nullptr;
    wm_handle *h = wm_open(av_file().c_str(), &error);
    ASSERT_NE(h, nullptr) << error;
    std::vector<uint8_t> frame(160 * 120 * 3);
    std::vector<int16_t> pcm(2 * 5000);
    EXPECT_EQ(wm_video_read(h, frame.data()), 1);
    EXPECT_EQ(wm_video_seek(h, 30), 1);
    EXPECT_EQ(wm_video_read(h, frame.data()), 1);
    EXPECT_EQ(wm_audio_seek(h, 20000), 1);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 5000), 5000);
    char title[256];
    EXPECT_EQ(wm_get_title(h, title), 1);
    EXPECT_STREQ(title, "A title");
    EXPECT_EQ(wm_close(h), 1);
    expect_same(before);
}

// A sample keeps its memory after its reader is closed and released.
TEST(Runtime, ASampleOutlivesItsReader) {
    ASSERT_FALSE(av_file().empty());
    accounting before;
    HMODULE module = LoadLibraryA("wmvcore.dll");
    IWMSyncReader *reader = open_reader(module, av_file());
    ASSERT_NE(reader, nullptr);
    INSSBuffer *sample = nullptr;
    QWORD time = 1, duration = 0;
    DWORD flags = 0, output = 9;
    WORD stream = 0;
    ASSERT_EQ(reader->GetNextSample(1, &sample, &time, &duration, &flags, &output, &stream), S_OK);
    EXPECT_EQ(time, 0u);          // the first video frame is the clock's origin
    EXPECT_EQ(duration, 333667u); // one frame at 30000/1001
    EXPECT_EQ(output, 0u);
    EXPECT_EQ(stream, 1);
    EXPECT_EQ(reader->Close(), S_OK);
    EXPECT_EQ(reader->Release(), 0u);
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(sample->GetBufferAndLength(&data, &length), S_OK);
    EXPECT_EQ(length, 160u * 3 * 120); // rows of 480 bytes, already a multiple of 4
    EXPECT_EQ(sample->Release(), 0u);
    FreeLibrary(module);
    expect_same(before);
}

// Damaged timestamps far apart, of either sign: the place of a frame stays
// in range (the difference of the two times, taken in 64-bit integers,
// overflowed).
TEST(Runtime, AudioPlacesOfDamagedTimestampsStayInRange) {
    ffrt::audio_clock a;
    a.rate = 48000;
    a.time_base = AVRational{1, 1000};
    const int64_t far = INT64_MAX / 10000; // milliseconds whose 100 ns time just fits
    for (int64_t first : {-far, int64_t(0), far}) {
        for (int64_t pts : {-far, far, INT64_MAX, INT64_MIN + 1}) {
            a.first_pts = first;
            int64_t place = ffrt::audio_place_of(a, pts);
            EXPECT_LE(place, int64_t(1) << 51) << first << " " << pts;
            EXPECT_GE(place, -(int64_t(1) << 51)) << first << " " << pts;
        }
    }
    // Ordinary timestamps: to the nearest sample frame from the first one.
    a.first_pts = 0;
    a.first_frame = 100;
    EXPECT_EQ(ffrt::audio_place_of(a, 43), 100 + 2064);
    EXPECT_EQ(ffrt::audio_place_of(a, 1000), 100 + 48000);
}

// A damaged file whose times lie days apart, its audio starting an hour
// after its video: a seek lands where it is asked to, however far, and
// does not leave the reader to read its way through what lies before.
TEST(Runtime, AnAudioSeekLandsFarIntoTheStream) {
    const std::string path =
        std::string(TESSRA_FUZZ_REGRESSIONS) + "/files/audio-of-fifty-days-from-a-damaged-header";
    accounting before;
    HMODULE module = LoadLibraryA("wmvcore.dll");
    IWMSyncReader *reader = open_reader(module, path);
    ASSERT_NE(reader, nullptr);
    const QWORD fifty_minutes = 50ull * 60 * 10000000;
    ASSERT_EQ(reader->SetRange(fifty_minutes, 0), S_OK);
    INSSBuffer *sample = nullptr;
    QWORD time = 0, duration = 0;
    DWORD flags = 0, output = 9;
    WORD stream = 0;
    ASSERT_EQ(reader->GetNextSample(2, &sample, &time, &duration, &flags, &output, &stream), S_OK);
    EXPECT_EQ(stream, 2);
    // Within one sample frame of 11,025 Hz.
    EXPECT_NEAR(static_cast<double>(time), static_cast<double>(fifty_minutes), 1e7 / 11025);
    EXPECT_EQ(sample->Release(), 0u);
    EXPECT_EQ(reader->Release(), 0u);
    FreeLibrary(module);
    expect_same(before);
}

// The header's attributes as a Windows runtime gives them: typed, by the
// two-call protocol, absent ones ASF_E_NOTFOUND.
TEST(Runtime, HeaderAttributesAreTyped) {
    ASSERT_FALSE(av_file().empty());
    accounting before;
    HMODULE module = LoadLibraryA("wmvcore.dll");
    IWMSyncReader *reader = open_reader(module, av_file());
    ASSERT_NE(reader, nullptr);
    IWMHeaderInfo *header = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header)), S_OK);
    struct answer {
        WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
        std::vector<BYTE> value;
        HRESULT result = E_FAIL;
    };
    auto ask = [&](const char16_t *attribute) {
        answer a;
        WORD stream = 0, length = 0;
        a.result = header->GetAttributeByName(&stream, attribute, &a.type, nullptr, &length);
        if (a.result < 0)
            return a;
        a.value.resize(length);
        WORD short_length = length ? length - 1 : 0;
        if (length) {
            EXPECT_LT(header->GetAttributeByName(&stream, attribute, &a.type, a.value.data(),
                                                 &short_length),
                      0);
        }
        a.result = header->GetAttributeByName(&stream, attribute, &a.type, a.value.data(), &length);
        return a;
    };
    answer duration = ask(u"Duration");
    ASSERT_EQ(duration.result, S_OK);
    EXPECT_EQ(duration.type, WMT_TYPE_QWORD);
    ASSERT_EQ(duration.value.size(), 8u);
    QWORD units = 0;
    std::memcpy(&units, duration.value.data(), 8);
    EXPECT_NEAR(static_cast<double>(units), 2e7, 1e6); // two seconds, without the preroll
    answer seekable = ask(u"Seekable");
    ASSERT_EQ(seekable.result, S_OK);
    EXPECT_EQ(seekable.type, WMT_TYPE_BOOL);
    EXPECT_EQ(seekable.value, (std::vector<BYTE>{1, 0, 0, 0}));
    answer title = ask(u"Title");
    ASSERT_EQ(title.result, S_OK);
    EXPECT_EQ(title.type, WMT_TYPE_STRING);
    ASSERT_EQ(title.value.size(), 16u); // "A title" and its terminator, UTF-16
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(title.value.data())), u"A title");
    EXPECT_EQ(ask(u"WM/Genre").result, static_cast<HRESULT>(0xC00D07F0)); // ASF_E_NOTFOUND
    EXPECT_EQ(header->Release(), 1u); // the header is the reader: its reference remains
    EXPECT_EQ(reader->Release(), 0u); // released without Close: closed with it
    FreeLibrary(module);
    expect_same(before);
}

TEST(Runtime, TheDetectorGivesTheFileRateAndLengthsFromTheEnd) {
    ASSERT_FALSE(av_file().empty());
    accounting before;
    ASSERT_GE(CoInitialize(nullptr), 0);
    IMediaDet *detector = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                               reinterpret_cast<void **>(&detector)),
              S_OK);
    std::u16string name = wide(av_file());
    BSTR file_name = SysAllocString(name.c_str());
    ASSERT_EQ(detector->put_Filename(file_name), S_OK);
    SysFreeString(file_name);
    LONG count = 0;
    ASSERT_EQ(detector->get_OutputStreams(&count), S_OK);
    ASSERT_EQ(count, 2);
    size_t frames = media::decode_video(av_file()).frames.size();
    int64_t samples = static_cast<int64_t>(media::decode_audio(av_file(), 2).size() / 2) +
                      media::audio_clock_offset(av_file(), 44100);
    for (LONG i = 0; i < count; i++) {
        AM_MEDIA_TYPE type;
        ASSERT_EQ(detector->put_CurrentStream(i), S_OK);
        ASSERT_EQ(detector->get_StreamMediaType(&type), S_OK);
        ASSERT_NE(type.pbFormat, nullptr);
        double length = 0;
        ASSERT_EQ(detector->get_StreamLength(&length), S_OK);
        if (type.majortype == MEDIATYPE_Video) {
            double rate = 0;
            ASSERT_EQ(detector->get_FrameRate(&rate), S_OK);
            EXPECT_EQ(rate, 30000.0 / 1001); // not 29.97, not 25
            // The last frame's time (in whole milliseconds) and one period.
            EXPECT_NEAR(length, frames * 1001 / 30000.0, 0.0005);
        } else {
            EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
            EXPECT_DOUBLE_EQ(length, samples / 44100.0);
        }
        CoTaskMemFree(type.pbFormat);
    }
    EXPECT_EQ(detector->Release(), 0u);
    CoUninitialize();
    expect_same(before);
}

} // namespace
