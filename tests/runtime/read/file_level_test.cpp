// The file level of reading: what the ASF header declares (read within
// the bounds of the file, however damaged), which streams a file has (its
// ASF streams, cover pictures none of them, encrypted ones listed and not
// read), the rate of a short stream, and files that are refused holding
// nothing.
#include "media_tools.h"
#include "module/process.h"
#include "object.h"
#include "platform/platform.h"
#include "read/asf_header.h"
#include "read/input_file.h"
#include "runtime_read_support.h"
#include "tessra.h"
#include "windows_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <unistd.h>

namespace {

std::string windows_path(const char *name) {
    return windows_media_dir() + "/" + name;
}

std::u16string wide(const std::string &ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Where the first object with the given GUID starts in `bytes`; npos when
// there is none.
size_t find_object(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &id) {
    auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

const std::vector<uint8_t> file_properties_id = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                                 0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
const std::vector<uint8_t> stream_properties_id = {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11,
                                                   0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
const std::vector<uint8_t> data_id = {0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                      0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};

// ---- what the header declares

struct declared_stream {
    int number;
    bool encrypted;
    uint64_t time_per_frame;
};

struct header_case {
    const char *name;
    bool seekable, broadcast, content_encrypted, has_packets;
    std::vector<declared_stream> streams;
};

void PrintTo(const header_case &c, std::ostream *out) {
    *out << c.name;
}

class AsfHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(AsfHeader, DeclaresWhatTheFileHolds) {
    const header_case &c = GetParam();
    ffrt::asf_header header;
    ASSERT_TRUE(ffrt::read_asf_header(windows_path(c.name), header));
    ASSERT_TRUE(header.have_properties);
    EXPECT_EQ(header.properties.seekable, c.seekable);
    EXPECT_EQ(header.properties.broadcast, c.broadcast);
    EXPECT_EQ(header.content_encrypted, c.content_encrypted);
    EXPECT_EQ(header.has_packets, c.has_packets);
    ASSERT_EQ(header.streams.size(), c.streams.size());
    for (const declared_stream &expected : c.streams) {
        const ffrt::header_stream *s = ffrt::find_header_stream(header, expected.number);
        ASSERT_NE(s, nullptr) << expected.number;
        EXPECT_EQ(s->encrypted, expected.encrypted) << expected.number;
        EXPECT_EQ(s->time_per_frame, expected.time_per_frame) << expected.number;
    }
}

// The audio streams' average frame times are as the Windows tools wrote
// them; only video streams' are used.
INSTANTIATE_TEST_SUITE_P(
    Windows, AsfHeader,
    ::testing::Values(
        header_case{"audioscan__wmv92.wmv", true, false, false, true, {{1, false, 3333333}}},
        header_case{"audioscan__wmv92-with-audio.wmv",
                    true,
                    false,
                    false,
                    true,
                    {{1, false, 1844674407366979161u}, {2, false, 333667}}},
        // The second stream's Stream Properties Object lies inside its
        // Extended Stream Properties Object.
        header_case{"audioscan__wma92-mbr.wma",
                    true,
                    false,
                    false,
                    true,
                    {{1, false, 3074457345616498602u}, {2, false, 6148914691232683872u}}},
        header_case{"audioscan__drm.wma", true, false, true, true, {{1, true, 3678339}}},
        header_case{
            "audioscan__wma92-multiple-tags.wma", true, false, false, false, {{1, false, 3691200}}},
        header_case{
            "audioscan__wma-live.wma", false, true, false, false, {{1, false, 0}, {2, false, 0}}},
        header_case{
            "audioscan__jfif.wma", false, false, false, true, {{1, false, 0}, {2, false, 0}}},
        header_case{"totem__asf-with-asx-suffix.asx",
                    true,
                    false,
                    false,
                    true,
                    {{1, false, 0}, {2, false, 0}}}),
    [](const ::testing::TestParamInfo<header_case> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Whether the runtime can seek a file: no broadcast, and either the
// seekable flag or a count of packets of one fixed size (the jfif file's
// flags are 0; the live capture is a broadcast that counts no packets).
TEST(AsfHeaderSeeking, SeekableIsNoBroadcastWithItsPacketsCounted) {
    struct seek_case {
        const char *name;
        bool flag, can_seek;
    };
    for (const seek_case &c : {seek_case{"audioscan__jfif.wma", false, true},
                               seek_case{"audioscan__wma-live.wma", false, false},
                               seek_case{"totem__asf-with-asx-suffix.asx", true, true}}) {
        ffrt::asf_header header;
        ASSERT_TRUE(ffrt::read_asf_header(windows_path(c.name), header)) << c.name;
        EXPECT_EQ(header.properties.seekable, c.flag) << c.name;
        EXPECT_EQ(ffrt::can_seek(header.properties), c.can_seek) << c.name;
    }
    ffrt::file_properties p;
    p.data_packets = 93;
    p.packet_size = 527;
    EXPECT_TRUE(ffrt::can_seek(p));
    p.packet_size = 0; // packets of more than one size
    EXPECT_FALSE(ffrt::can_seek(p));
    p.seekable = true;
    EXPECT_TRUE(ffrt::can_seek(p));
    p.broadcast = true;
    EXPECT_FALSE(ffrt::can_seek(p));
}

// The encryption flag of a stream that only the Extended Stream
// Properties Object describes is found there.
TEST(AsfHeaderDamage, AnEmbeddedStreamsFlagIsRead) {
    std::vector<uint8_t> bytes = media::read_file(windows_path("audioscan__wma92-mbr.wma"));
    // Its first Stream Properties Object is the one inside the extension.
    size_t at = find_object(bytes, stream_properties_id);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes[at + 24 + 48] & 0x7f, 1);
    bytes[at + 24 + 49] |= 0x80;
    std::string path = media::scratch_path("mbr_encrypted.wma");
    ASSERT_TRUE(media::write_file(path, bytes));
    ffrt::asf_header header;
    ASSERT_TRUE(ffrt::read_asf_header(path, header));
    ASSERT_NE(ffrt::find_header_stream(header, 1), nullptr);
    EXPECT_TRUE(ffrt::find_header_stream(header, 1)->encrypted);
    EXPECT_FALSE(ffrt::find_header_stream(header, 2)->encrypted);
}

// While a file is open (a reader holds it), its header is parsed once and
// kept with it for every later user; the record goes with the file.
TEST(AsfHeader, OneParseIsKeptWithTheOpenFile) {
    const std::string path = windows_path("audioscan__wma92-mbr.wma");
    {
        std::shared_ptr<const ffrt::input_file> held = ffrt::input_file::open(path);
        ASSERT_TRUE(held);
        ffrt::asf_header first, second;
        ASSERT_TRUE(ffrt::read_asf_header(path, first));
        std::shared_ptr<void> kept = held->record("asf header");
        ASSERT_TRUE(kept);
        ASSERT_TRUE(ffrt::read_asf_header(path, second));
        EXPECT_EQ(held->record("asf header"), kept);
        ASSERT_EQ(second.streams.size(), first.streams.size());
        EXPECT_EQ(second.properties.play_duration, first.properties.play_duration);
        EXPECT_GT(second.properties.packet_size, 0u);
        EXPECT_GT(second.properties.data_packets, 0u);
    }
    EXPECT_FALSE(ffrt::input_file::open(path)->record("asf header"));
}

// Every byte of a header with nested objects set to 0xFF in turn, and the
// header cut at every length: the reading stays within the file (the
// sanitizers watch), and what it gives stays a set of stream numbers.
TEST(AsfHeaderDamage, EveryDamagedByteAndEveryCutIsReadWithinBounds) {
    const size_t header_size = 5411;
    std::vector<uint8_t> bytes = media::read_file(windows_path("audioscan__wma92-mbr.wma"));
    ASSERT_GT(bytes.size(), header_size + 60);
    bytes.resize(header_size + 60); // the header, the Data Object and a little of a packet
    std::string path = media::scratch_path("damaged_header.wma");
    ASSERT_TRUE(media::write_file(path, bytes));
    int file = open(path.c_str(), O_RDWR);
    ASSERT_GE(file, 0);
    auto check = [&](bool header_expected, size_t where) {
        ffrt::asf_header header;
        EXPECT_EQ(ffrt::read_asf_header(path, header), header_expected) << where;
        EXPECT_LE(header.streams.size(), 127u) << where;
        for (const ffrt::header_stream &s : header.streams) {
            EXPECT_GE(s.number, 1) << where;
            EXPECT_LE(s.number, 127) << where;
            EXPECT_EQ(ffrt::find_header_stream(header, s.number), &s) << where;
        }
    };
    const uint8_t damage = 0xFF;
    for (size_t i = 0; i < header_size; i++) {
        ASSERT_EQ(pwrite(file, &damage, 1, static_cast<off_t>(i)), 1);
        check(i >= 16, i);
        ASSERT_EQ(pwrite(file, &bytes[i], 1, static_cast<off_t>(i)), 1);
    }
    for (size_t length = bytes.size() + 1; length-- > 0;) {
        ASSERT_EQ(ftruncate(file, static_cast<off_t>(length)), 0);
        check(length >= 30, length);
    }
    close(file);
}

// ---- which streams a file has

// A reader from the module's entry point, with `path` open; null on failure.
IWMSyncReader *open_reader(const std::string &path) {
    HMODULE module = LoadLibraryA("wmvcore.dll");
    auto create =
        reinterpret_cast<WMCreateSyncReader_fn>(GetProcAddress(module, "WMCreateSyncReader"));
    IWMSyncReader *reader = nullptr;
    HRESULT created = create ? create(nullptr, 0, &reader) : E_FAIL;
    FreeLibrary(module);
    if (created != S_OK)
        return nullptr;
    std::u16string name = wide(path);
    if (reader->Open(name.c_str()) != S_OK) {
        reader->Release();
        return nullptr;
    }
    return reader;
}

struct profile_stream {
    WORD number = 0;
    HRESULT output_props = E_FAIL;
    GUID major = {};
};

// The profile's streams and what the reader gives for each one's output.
std::vector<profile_stream> profile_streams(IWMSyncReader *reader) {
    std::vector<profile_stream> streams;
    IWMProfile *profile = nullptr;
    EXPECT_EQ(reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile)), S_OK);
    if (!profile)
        return streams;
    DWORD count = 0;
    EXPECT_EQ(profile->GetStreamCount(&count), S_OK);
    for (DWORD i = 0; i < count; i++) {
        profile_stream s;
        IWMStreamConfig *config = nullptr;
        EXPECT_EQ(profile->GetStream(i, &config), S_OK);
        if (config) {
            EXPECT_EQ(config->GetStreamNumber(&s.number), S_OK);
            config->Release();
        }
        DWORD output = 99;
        EXPECT_EQ(reader->GetOutputNumberForStream(s.number, &output), S_OK);
        IWMOutputMediaProps *props = nullptr;
        s.output_props = reader->GetOutputProps(output, &props);
        if (props) {
            DWORD size = 0;
            EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
            std::vector<BYTE> block(size);
            auto *type = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
            EXPECT_EQ(props->GetMediaType(type, &size), S_OK);
            s.major = type->majortype;
            props->Release();
        }
        streams.push_back(s);
    }
    profile->Release();
    return streams;
}

struct detector_stream {
    GUID major = {};
    HRESULT length = E_FAIL;
    double rate = 0;
};

std::vector<detector_stream> detector_streams(const std::string &path) {
    std::vector<detector_stream> streams;
    IMediaDet *detector = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                               reinterpret_cast<void **>(&detector)),
              S_OK);
    if (!detector)
        return streams;
    std::u16string name = wide(path);
    BSTR file_name = SysAllocString(name.c_str());
    EXPECT_EQ(detector->put_Filename(file_name), S_OK);
    SysFreeString(file_name);
    LONG count = 0;
    EXPECT_EQ(detector->get_OutputStreams(&count), S_OK);
    for (LONG i = 0; i < count; i++) {
        detector_stream s;
        AM_MEDIA_TYPE type = {};
        EXPECT_EQ(detector->put_CurrentStream(i), S_OK);
        EXPECT_EQ(detector->get_StreamMediaType(&type), S_OK);
        s.major = type.majortype;
        if (type.cbFormat)
            CoTaskMemFree(type.pbFormat);
        double length = 0;
        s.length = detector->get_StreamLength(&length);
        if (s.major == MEDIATYPE_Video) {
            EXPECT_EQ(detector->get_FrameRate(&s.rate), S_OK);
        }
        streams.push_back(s);
    }
    detector->Release();
    return streams;
}

// A cover picture (FFmpeg's attached-picture stream) is no stream: the
// profile, the reader and the detector show the one audio stream, by its
// own number.
TEST(FileStreams, ACoverPictureIsNoStream) {
    holdings before;
    ASSERT_GE(CoInitialize(nullptr), 0);
    std::string path = windows_path("audioscan__wma92-vbr.wma");
    IWMSyncReader *reader = open_reader(path);
    ASSERT_NE(reader, nullptr);
    std::vector<profile_stream> streams = profile_streams(reader);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].number, 1);
    EXPECT_EQ(streams[0].output_props, S_OK);
    EXPECT_EQ(streams[0].major, WMMEDIATYPE_Audio);
    EXPECT_EQ(reader->Release(), 0u);
    std::vector<detector_stream> detected = detector_streams(path);
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected[0].major, MEDIATYPE_Audio);
    EXPECT_EQ(detected[0].length, S_OK);
    CoUninitialize();
    expect_same(before);
}

// Encrypted payloads are listed as the file's stream and never decoded:
// the reader gives no output for it, the detector no length.
TEST(FileStreams, AnEncryptedStreamIsListedAndNotRead) {
    holdings before;
    ASSERT_GE(CoInitialize(nullptr), 0);
    std::string path = windows_path("audioscan__drm.wma");
    IWMSyncReader *reader = open_reader(path);
    ASSERT_NE(reader, nullptr);
    std::vector<profile_stream> streams = profile_streams(reader);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].number, 1);
    EXPECT_LT(streams[0].output_props, 0);
    EXPECT_EQ(reader->Release(), 0u);
    std::vector<detector_stream> detected = detector_streams(path);
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected[0].major, MEDIATYPE_Audio);
    EXPECT_LT(detected[0].length, 0);
    CoUninitialize();
    expect_same(before);
}

// A single frame, too few for FFmpeg to find a rate: the detector gives
// the average frame time its Extended Stream Properties record (3 fps),
// also where a writer's recorded rate says otherwise.
TEST(FileStreams, AShortStreamHasTheRateItsStreamPropertiesRecord) {
    std::string original = windows_path("audioscan__wmv92.wmv");
    std::string recorded = media::scratch_path("wmv92_recorded_25.wmv");
    ASSERT_TRUE(media::write_file(recorded, media::read_file(original)));
    // The system's interpreter, for which Debian installs python3-mutagen.
    ASSERT_TRUE(media::run({"/usr/bin/python3", "-c",
                            "import sys\n"
                            "from mutagen.asf import ASF\n"
                            "tags = ASF(sys.argv[1])\n"
                            "tags['WM/VideoFrameRate'] = '25'\n"
                            "tags.save()\n",
                            recorded}));
    ASSERT_GE(CoInitialize(nullptr), 0);
    for (const std::string &path : {original, recorded}) {
        std::vector<detector_stream> detected = detector_streams(path);
        ASSERT_EQ(detected.size(), 1u) << path;
        EXPECT_EQ(detected[0].major, MEDIATYPE_Video) << path;
        EXPECT_EQ(detected[0].rate, 1e7 / 3333333) << path;
    }
    CoUninitialize();
}

// ---- refusals

struct refusal_case {
    const char *name;
    // Writes the file to open at the path given; false on failure.
    std::function<bool(const std::string &)> make;
    const char *message;
};

void PrintTo(const refusal_case &c, std::ostream *out) {
    *out << c.name;
}

// A short WMA made here, changed by `change` (false: it could not be).
std::function<bool(const std::string &)>
changed_wma(std::function<bool(std::vector<uint8_t> &)> change) {
    return [change](const std::string &path) {
        media::file_recipe recipe;
        recipe.audio = media::audio_recipe{};
        recipe.seconds = 1;
        if (!media::make_asf(path, recipe))
            return false;
        std::vector<uint8_t> bytes = media::read_file(path);
        return change(bytes) && media::write_file(path, bytes);
    };
}

std::function<bool(const std::string &)> windows_copy(const char *name) {
    return [name](const std::string &path) {
        return media::write_file(path, media::read_file(windows_path(name)));
    };
}

std::vector<refusal_case> refusal_cases() {
    std::vector<refusal_case> cases;
    for (const windows_file &row : windows_files())
        if (row.refusal)
            cases.push_back({row.name, windows_copy(row.name), row.refusal});
    // The stream's own encryption flag, without the encryption objects.
    cases.push_back({"stream_flagged_encrypted", changed_wma([](std::vector<uint8_t> &bytes) {
                         size_t at = find_object(bytes, stream_properties_id);
                         if (at == std::string::npos)
                             return false;
                         bytes[at + 24 + 49] |= 0x80;
                         return true;
                     }),
                     "File not supported"});
    // A broadcast whose seekable flag is set as well.
    cases.push_back({"broadcast_flagged_seekable", changed_wma([](std::vector<uint8_t> &bytes) {
                         size_t at = find_object(bytes, file_properties_id);
                         if (at == std::string::npos || (bytes[at + 24 + 64] & 2) == 0)
                             return false;
                         bytes[at + 24 + 64] |= 1;
                         return true;
                     }),
                     "Could not get info from file"});
    // The file cut after the Data Object's own fields.
    cases.push_back({"cut_before_the_first_packet", changed_wma([](std::vector<uint8_t> &bytes) {
                         size_t at = find_object(bytes, data_id);
                         if (at == std::string::npos || bytes.size() < at + 51)
                             return false;
                         bytes.resize(at + 50);
                         return true;
                     }),
                     "File not supported"});
    return cases;
}

class Refusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(Refusal, GivesItsMessageAndHoldsNothing) {
    const refusal_case &c = GetParam();
    std::string path = media::scratch_path(std::string("refused_") + c.name);
    ASSERT_TRUE(c.make(path));
    holdings before;
    const char *error = nullptr;
    wm_handle *h = wm_open(path.c_str(), &error);
    EXPECT_EQ(h, nullptr);
    EXPECT_STREQ(error, c.message);
    if (h)
        wm_close(h);
    expect_same(before);
}

INSTANTIATE_TEST_SUITE_P(Files, Refusal, ::testing::ValuesIn(refusal_cases()),
                         [](const ::testing::TestParamInfo<refusal_case> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
