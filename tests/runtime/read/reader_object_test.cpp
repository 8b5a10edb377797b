// The reader is one COM object: its IWMSyncReader, IWMHeaderInfo and
// IWMProfile share one reference count and one identity, each answers
// for every other, and the header and profile tell of the file that is
// open. The stream configurations and output properties it hands out are
// objects of their own, released by whoever holds them.
#include "media_tools.h"
#include "module/process.h"
#include "object.h"
#include "platform/platform.h"
#include "runtime_read_support.h"
#include "wmsdk/results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A second of tiny video and 8 kHz sound, with a title: streams 1 and 2.
const std::string &small_file() {
    static const std::string path = [] {
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 64, 48, "10", 5};
        recipe.audio = media::audio_recipe{"wmav2", 8000, 1, 32000};
        recipe.seconds = 1;
        recipe.metadata = {{"Title", "One object"}};
        std::string made = media::scratch_path("reader_object.wmv");
        return media::make_asf(made, recipe) ? made : std::string();
    }();
    return path;
}

std::u16string wide(const std::string &ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A reader from the module's entry point, not yet open; null on failure.
IWMSyncReader *new_reader() {
    HMODULE module = LoadLibraryA("wmvcore.dll");
    auto create =
        reinterpret_cast<WMCreateSyncReader_fn>(GetProcAddress(module, "WMCreateSyncReader"));
    IWMSyncReader *reader = nullptr;
    HRESULT created = create ? create(nullptr, 0, &reader) : E_FAIL;
    FreeLibrary(module);
    return created == S_OK ? reader : nullptr;
}

HRESULT open(IWMSyncReader *reader, const std::string &path) {
    std::u16string name = wide(path);
    return reader->Open(name.c_str());
}

// An out-parameter's value before the call: a call must overwrite it.
void *const sentinel = reinterpret_cast<void *>(uintptr_t{0x5e5e5e5e});

struct queried {
    HRESULT result = E_FAIL;
    void *pointer = sentinel;
};

queried query(IUnknown *from, REFIID iid) {
    queried q;
    q.result = from->QueryInterface(iid, &q.pointer);
    return q;
}

// "Duration" in 100 ns units, or the failure.
HRESULT duration_of(IWMHeaderInfo *header, QWORD &duration) {
    WORD stream = 0, length = sizeof duration;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    return header->GetAttributeByName(&stream, u"Duration", &type,
                                      reinterpret_cast<BYTE *>(&duration), &length);
}

std::u16string title_of(IWMHeaderInfo *header) {
    WORD stream = 0, length = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    if (header->GetAttributeByName(&stream, u"Title", &type, nullptr, &length) != S_OK)
        return u"(failed)";
    std::vector<BYTE> value(length);
    if (header->GetAttributeByName(&stream, u"Title", &type, value.data(), &length) != S_OK ||
        type != WMT_TYPE_STRING || length < 2)
        return u"(failed)";
    std::u16string text(length / 2, u'\0');
    std::memcpy(&text[0], value.data(), length);
    return text.substr(0, text.find(u'\0'));
}

const IID *const own_interfaces[] = {&IID_IUnknown, &IID_IWMSyncReader, &IID_IWMHeaderInfo,
                                     &IID_IWMProfile};

// Every interface of the reader, asked from every other (and from itself),
// is the same pointer, and every reference taken through one is given
// back through another to the one count.
TEST(ReaderObject, EveryInterfaceAnswersForEveryOtherWithOneIdentityAndCount) {
    ASSERT_FALSE(small_file().empty());
    holdings before;
    IWMSyncReader *reader = new_reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(open(reader, small_file()), S_OK);
    long objects_open = ffrt::live_objects();

    std::vector<IUnknown *> held; // one reference each, besides the creator's
    for (const IID *iid : own_interfaces) {
        queried q = query(reader, *iid);
        ASSERT_EQ(q.result, S_OK);
        ASSERT_NE(q.pointer, nullptr);
        ASSERT_NE(q.pointer, sentinel);
        held.push_back(static_cast<IUnknown *>(q.pointer));
    }
    EXPECT_EQ(held[1], static_cast<IUnknown *>(reader)); // IWMSyncReader is the reader itself
    EXPECT_EQ(ffrt::live_objects(), objects_open);       // no object was made for any of them
    ULONG refs = 1 + static_cast<ULONG>(held.size());

    for (size_t from = 0; from < held.size(); from++) {
        for (size_t wanted = 0; wanted < held.size(); wanted++) {
            SCOPED_TRACE(::testing::Message() << "from " << from << ", for " << wanted);
            queried q = query(held[from], *own_interfaces[wanted]);
            ASSERT_EQ(q.result, S_OK);
            EXPECT_EQ(q.pointer, held[wanted]);
            // The reference went to the one count: given back through yet
            // another interface, the count is what it was.
            IUnknown *other = held[(wanted + 1) % held.size()];
            EXPECT_EQ(other->AddRef(), refs + 2);
            EXPECT_EQ(static_cast<IUnknown *>(q.pointer)->Release(), refs + 1);
            EXPECT_EQ(other->Release(), refs);
        }
        // What the reader does not answer for, no interface answers for.
        for (const IID *foreign : {&IID_IWMWriter, &IID_IWMHeaderInfo3, &IID_IMediaDet,
                                   &IID_INSSBuffer, &IID_IWMStreamConfig}) {
            queried q = query(held[from], *foreign);
            EXPECT_EQ(q.result, E_NOINTERFACE);
            EXPECT_EQ(q.pointer, nullptr);
        }
        EXPECT_EQ(held[from]->QueryInterface(IID_IWMProfile, nullptr), E_POINTER);
    }
    EXPECT_EQ(ffrt::live_objects(), objects_open);

    // Let go in any order: the object goes with the last reference.
    for (IUnknown *interface : held)
        EXPECT_EQ(interface->Release(), --refs);
    EXPECT_EQ(refs, 1u);
    EXPECT_EQ(reader->Release(), 0u);
    expect_same(before);
}

// A header or profile held keeps the whole reader, and its open file: the
// reader's last reference may be any of them.
TEST(ReaderObject, AnyInterfaceKeepsTheReaderAndItsFile) {
    ASSERT_FALSE(small_file().empty());
    holdings before;
    IWMSyncReader *reader = new_reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(open(reader, small_file()), S_OK);
    IWMProfile *profile = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile)), S_OK);
    EXPECT_EQ(reader->Release(), 1u); // the profile holds it now
    EXPECT_EQ(ffrt::live_objects(), before.objects + 1);

    DWORD count = 99;
    ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    IWMHeaderInfo *header = nullptr;
    ASSERT_EQ(profile->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header)), S_OK);
    EXPECT_EQ(profile->Release(), 1u);
    EXPECT_EQ(title_of(header), u"One object");
    QWORD duration = 0;
    EXPECT_EQ(duration_of(header, duration), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), 1e7, 2e6);

    // Reached back from the header, the reader still reads its file.
    IWMSyncReader *again = nullptr;
    ASSERT_EQ(header->QueryInterface(IID_IWMSyncReader, reinterpret_cast<void **>(&again)), S_OK);
    EXPECT_EQ(again, reader);
    INSSBuffer *sample = nullptr;
    QWORD time = 1, sample_duration = 0;
    DWORD flags = 0, output = 9;
    WORD stream = 0;
    ASSERT_EQ(again->GetNextSample(1, &sample, &time, &sample_duration, &flags, &output, &stream),
              S_OK);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(sample->Release(), 0u);
    EXPECT_EQ(again->Release(), 1u);
    EXPECT_EQ(header->Release(), 0u);
    expect_same(before);
}

// Before Open and after Close the header and the profile are still there
// to be asked (the reader answers for the same interfaces all its life),
// and refuse, writing nothing but the cleared configuration; the file
// opened again, they tell of it.
TEST(ReaderObject, HeaderAndProfileTellOfTheOpenFileOnly) {
    ASSERT_FALSE(small_file().empty());
    holdings before;
    IWMSyncReader *reader = new_reader();
    ASSERT_NE(reader, nullptr);
    IWMHeaderInfo *header = nullptr;
    IWMProfile *profile = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header)), S_OK);
    ASSERT_EQ(reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile)), S_OK);

    auto expect_refused = [&](const char *when) {
        SCOPED_TRACE(when);
        QWORD duration = 77;
        EXPECT_EQ(duration_of(header, duration), wmrt::NS_E_INVALID_REQUEST);
        EXPECT_EQ(duration, 77u);
        DWORD count = 77;
        EXPECT_EQ(profile->GetStreamCount(&count), wmrt::NS_E_INVALID_REQUEST);
        EXPECT_EQ(count, 77u);
        auto *config = static_cast<IWMStreamConfig *>(sentinel);
        EXPECT_EQ(profile->GetStream(0, &config), wmrt::NS_E_INVALID_REQUEST);
        EXPECT_EQ(config, nullptr);
    };
    auto expect_open = [&](const char *when) {
        SCOPED_TRACE(when);
        QWORD duration = 0;
        EXPECT_EQ(duration_of(header, duration), S_OK);
        EXPECT_NEAR(static_cast<double>(duration), 1e7, 2e6);
        DWORD count = 0;
        EXPECT_EQ(profile->GetStreamCount(&count), S_OK);
        EXPECT_EQ(count, 2u);
    };

    expect_refused("before Open");
    ASSERT_EQ(open(reader, small_file()), S_OK);
    expect_open("open");
    ASSERT_EQ(reader->Close(), S_OK);
    expect_refused("after Close");
    ASSERT_EQ(open(reader, small_file()), S_OK);
    expect_open("open again");

    EXPECT_EQ(header->Release(), 2u);
    EXPECT_EQ(profile->Release(), 1u);
    EXPECT_EQ(reader->Release(), 0u);
    expect_same(before);
}

// The profile's refusals: missing out-parameters, an index past the
// streams, and every change (a file's profile is read-only).
TEST(ReaderObject, TheProfileRefusesWhatItCannotDo) {
    ASSERT_FALSE(small_file().empty());
    holdings before;
    IWMSyncReader *reader = new_reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(open(reader, small_file()), S_OK);
    IWMProfile *profile = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile)), S_OK);
    IWMHeaderInfo *header = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header)), S_OK);

    EXPECT_EQ(profile->GetStreamCount(nullptr), E_POINTER);
    EXPECT_EQ(profile->GetStream(0, nullptr), E_POINTER);
    for (DWORD index : {DWORD{2}, DWORD{0xFFFFFFFF}}) {
        auto *config = static_cast<IWMStreamConfig *>(sentinel);
        EXPECT_EQ(profile->GetStream(index, &config), E_INVALIDARG) << index;
        EXPECT_EQ(config, nullptr);
    }
    EXPECT_EQ(profile->AddStream(nullptr), wmrt::NS_E_INVALID_REQUEST);
    EXPECT_EQ(profile->ReconfigStream(nullptr), wmrt::NS_E_INVALID_REQUEST);
    auto *created = static_cast<IWMStreamConfig *>(sentinel);
    EXPECT_EQ(profile->CreateNewStream(WMMEDIATYPE_Video, &created), wmrt::NS_E_INVALID_REQUEST);
    EXPECT_EQ(created, nullptr);

    WORD stream = 0, length = 8;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    QWORD value = 0;
    EXPECT_EQ(header->GetAttributeByName(nullptr, u"Duration", &type,
                                         reinterpret_cast<BYTE *>(&value), &length),
              E_POINTER);
    EXPECT_EQ(header->GetAttributeByName(&stream, nullptr, &type, reinterpret_cast<BYTE *>(&value),
                                         &length),
              E_POINTER);
    stream = 1; // the file's attributes are all at file level
    EXPECT_EQ(header->GetAttributeByName(&stream, u"Duration", &type,
                                         reinterpret_cast<BYTE *>(&value), &length),
              wmrt::ASF_E_NOTFOUND);

    EXPECT_EQ(header->Release(), 2u);
    EXPECT_EQ(profile->Release(), 1u);
    EXPECT_EQ(reader->Release(), 0u);
    expect_same(before);
}

// What the reader hands out is not the reader: each configuration and
// output properties object is one object more with its own count, and
// stays valid after the reader is gone.
TEST(ReaderObject, ConfigurationsAndOutputPropertiesAreObjectsOfTheirOwn) {
    ASSERT_FALSE(small_file().empty());
    holdings before;
    IWMSyncReader *reader = new_reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(open(reader, small_file()), S_OK);
    IWMProfile *profile = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile)), S_OK);
    queried reader_identity = query(reader, IID_IUnknown);
    ASSERT_EQ(reader_identity.result, S_OK);
    long objects_open = ffrt::live_objects();

    std::vector<IWMStreamConfig *> configs;
    for (DWORD index = 0; index < 2; index++) {
        auto *config = static_cast<IWMStreamConfig *>(sentinel);
        ASSERT_EQ(profile->GetStream(index, &config), S_OK);
        ASSERT_NE(config, nullptr);
        ASSERT_NE(config, sentinel);
        configs.push_back(config);
        EXPECT_EQ(ffrt::live_objects(), objects_open + 1 + static_cast<long>(index));
        queried identity = query(config, IID_IUnknown);
        ASSERT_EQ(identity.result, S_OK);
        EXPECT_NE(identity.pointer, reader_identity.pointer);
        EXPECT_EQ(static_cast<IUnknown *>(identity.pointer)->Release(), 1u);
        EXPECT_EQ(query(config, IID_IWMProfile).result, E_NOINTERFACE);
        EXPECT_EQ(query(config, IID_IWMSyncReader).result, E_NOINTERFACE);
    }
    // Asked for twice, a stream gives two configurations.
    IWMStreamConfig *second = nullptr;
    ASSERT_EQ(profile->GetStream(0, &second), S_OK);
    EXPECT_NE(second, configs[0]);
    EXPECT_EQ(second->Release(), 0u);

    auto *props = static_cast<IWMOutputMediaProps *>(sentinel);
    ASSERT_EQ(reader->GetOutputProps(0, &props), S_OK);
    ASSERT_NE(props, nullptr);
    ASSERT_NE(props, sentinel);
    EXPECT_EQ(ffrt::live_objects(), objects_open + 3);
    EXPECT_EQ(query(props, IID_IWMSyncReader).result, E_NOINTERFACE);

    EXPECT_EQ(static_cast<IUnknown *>(reader_identity.pointer)->Release(), 2u);
    EXPECT_EQ(profile->Release(), 1u);
    EXPECT_EQ(reader->Release(), 0u);

    // The reader gone, what it handed out still answers.
    for (WORD expected = 1; expected <= 2; expected++) {
        WORD number = 0;
        EXPECT_EQ(configs[expected - 1]->GetStreamNumber(&number), S_OK);
        EXPECT_EQ(number, expected);
        EXPECT_EQ(configs[expected - 1]->Release(), 0u);
    }
    DWORD size = 0;
    ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> block(size);
    auto *type = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    ASSERT_EQ(props->GetMediaType(type, &size), S_OK);
    EXPECT_EQ(type->majortype, WMMEDIATYPE_Video);
    EXPECT_EQ(props->Release(), 0u);
    expect_same(before);
}

} // namespace
