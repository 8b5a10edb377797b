// The sim's accounting and failure injection: if these were wrong, every
// leak and failure-path test of the library would pass for nothing.
#include "tessra_test.h"

#include "lifecycle/module_state.h"

namespace {

using SimAccountingTest = LibraryTest;

// The object count and the reference count are separate: the extra AddRef takes the reader from 1
// reference to 2 and its Release back to 1, and the leak report then shows that single remaining
// reference.
TEST_F(SimAccountingTest, AReferenceLeftIsALeakUntilReleased) {
    IWMSyncReader *reader = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_sync_reader(nullptr, 0, &reader));
    EXPECT_EQ(1, sim::live_objects());
    EXPECT_EQ(2u, reader->AddRef());
    EXPECT_EQ(1u, reader->Release());
    EXPECT_EQ("IWMSyncReader refs=1\n", sim::leaks());

    // A tear-off is an object of its own, counted by the interface asked for.
    IWMHeaderInfo *header = nullptr;
    ASSERT_EQ(S_OK, reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header)));
    EXPECT_EQ(2, sim::live_objects());
    // The reader's count reaches 0 although the header interface is still held, so the tear-off
    // keeps no reference on the reader. The leak report must name only the tear-off, and its own
    // Release empties the report.
    EXPECT_EQ(0u, reader->Release());
    EXPECT_EQ("IWMHeaderInfo (reader) refs=1\n", sim::leaks());
    header->Release();
    EXPECT_EQ("", sim::leaks());
    EXPECT_TRUE(sim::errors().empty());
}

// The misuse here is deliberate, hence allow_errors(). Each misuse must add exactly one error,
// which is why the list is measured after every step.
TEST_F(SimAccountingTest, ReleasingTooOftenOrUsingAReleasedObjectIsRecorded) {
    allow_errors();
    IWMProfileManager *manager = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_profile_manager(&manager));
    manager->Release();
    EXPECT_TRUE(sim::errors().empty());
    // From here on the calls go through a pointer whose last reference is gone, so the test relies
    // on the sim keeping a released object callable.
    manager->Release();
    ASSERT_EQ(1u, sim::errors().size());
    EXPECT_NE(std::string::npos, sim::errors()[0].find("Release of a released IWMProfileManager"));

    IWMProfile *profile = nullptr;
    manager->CreateEmptyProfile(WMT_VER_9_0, &profile);
    ASSERT_EQ(2u, sim::errors().size());
    EXPECT_NE(std::string::npos, sim::errors()[1].find("IWMProfileManager::CreateEmptyProfile"));
    // The pointer started as null, so this releases a profile only if the misused manager still
    // handed one out. Without it such a profile would show up in the leak check below.
    if (profile)
        profile->Release();
    EXPECT_EQ("", sim::leaks());
}

TEST_F(SimAccountingTest, HeapCoTaskMemAndBstrBlocksAreCountedAndBadFreesRecorded) {
    allow_errors();
    void *block = HeapAlloc(GetProcessHeap(), 0, 40);
    auto *zeroed = static_cast<BYTE *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8));
    ASSERT_TRUE(block && zeroed);
    EXPECT_EQ(std::vector<BYTE>(8, 0), std::vector<BYTE>(zeroed, zeroed + 8));
    EXPECT_EQ(2, sim::live_heap_blocks());
    EXPECT_NE(std::string::npos, sim::leaks().find("heap block of 40 bytes"));
    // Blocks passed to leaks() are left out of its report, so it is empty here even though both
    // are still allocated.
    EXPECT_EQ("", sim::leaks({block, zeroed}));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, zeroed));
    EXPECT_EQ(0, sim::live_heap_blocks());
    EXPECT_TRUE(sim::errors().empty());

    // Both bad frees return FALSE but are told apart: an address that was once allocated is a
    // freed block, one the heap never gave out is unknown.
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, block));
    int on_stack = 0;
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, &on_stack));
    ASSERT_EQ(2u, sim::errors().size());
    EXPECT_EQ("HeapFree of a freed block", sim::errors()[0]);
    EXPECT_EQ("HeapFree of an unknown block", sim::errors()[1]);

    BSTR text = SysAllocString(WTEXT("a.wmv"));
    EXPECT_EQ(1, sim::live_bstrs());
    EXPECT_EQ("BSTR \"a.wmv\"\n", sim::leaks());
    SysFreeString(text);
    // The second free must leave the count at 0 rather than push it below, and add its own error
    // after the two from HeapFree.
    SysFreeString(text);
    EXPECT_EQ(0, sim::live_bstrs());
    EXPECT_EQ("SysFreeString of a freed BSTR", sim::errors().back());

    // The detector hands out its format as a CoTaskMem block and a pUnk
    // object, which the caller frees and releases.
    sim::file &f = script_av_file("a.wmv");
    f.detector.streams[0].with_unknown = true;
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IMediaDet *detector = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                                     reinterpret_cast<void **>(&detector)));
    BSTR name = SysAllocString(WTEXT("a.wmv"));
    ASSERT_EQ(S_OK, detector->put_Filename(name));
    // An input BSTR stays the caller's, so it can be freed once put_Filename returns, before the
    // detector is asked for the type.
    SysFreeString(name);
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(S_OK, detector->get_StreamMediaType(&type));
    EXPECT_EQ(MEDIATYPE_Video, type.majortype);
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), type.cbFormat);
    EXPECT_EQ(1, sim::live_co_task_blocks());
    // The two objects are the detector and the pUnk that with_unknown asked for.
    EXPECT_EQ(2, sim::live_objects());
    CoTaskMemFree(type.pbFormat);
    type.pUnk->Release();
    detector->Release();
    CoUninitialize();
    EXPECT_EQ("", sim::leaks());
}

TEST_F(SimAccountingTest, FailuresAreInjectedByCallOrdinal) {
    sim::file &f = script_av_file("a.wmv");
    (void)f;
    IWMSyncReader *reader = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_sync_reader(nullptr, 0, &reader));
    ASSERT_EQ(S_OK, reader->Open(WTEXT("a.wmv")));

    const HRESULT chosen = static_cast<HRESULT>(0x80001234);
    // Three forms of injection: this one fails call 2 alone with the given code, fail_from fails
    // call 2 and those after it, and fail with only a name fails the first call with E_FAIL.
    sim::fail("IWMSyncReader::SetRange", 2, chosen);
    sim::fail_from("HeapAlloc", 2);
    sim::fail("IWMSyncReader::QueryInterface(IWMProfile)");
    EXPECT_EQ(S_OK, reader->SetRange(3333333, 0));
    EXPECT_EQ(chosen, reader->SetRange(0, 0));
    EXPECT_EQ(S_OK, reader->SetRange(0, 0));
    ASSERT_EQ(2u, sim::last_reader()->ranges.size()) << "a failed call does nothing";
    EXPECT_EQ(3333333u, sim::last_reader()->ranges[0].start);

    void *first = HeapAlloc(GetProcessHeap(), 0, 4);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, HeapAlloc(GetProcessHeap(), 0, 4));
    EXPECT_EQ(nullptr, HeapAlloc(GetProcessHeap(), 0, 4));
    HeapFree(GetProcessHeap(), 0, first);

    // The pointer starts as garbage to prove that a failing QueryInterface writes null to it. The
    // injection names one interface, so asking for IWMHeaderInfo next still succeeds.
    IWMProfile *profile = reinterpret_cast<IWMProfile *>(0xdeadbeef);
    EXPECT_EQ(E_FAIL, reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile)));
    EXPECT_EQ(nullptr, profile);
    IWMHeaderInfo *header = nullptr;
    EXPECT_EQ(S_OK, reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void **>(&header)));
    header->Release();

    // The log names each call as fail() takes it, with its ordinal and arguments.
    std::vector<std::string> ranges = sim::call_texts("IWMSyncReader::SetRange");
    // The log holds all three calls, the failed second one included, while the reader's ranges
    // hold only the two that succeeded.
    EXPECT_EQ((std::vector<std::string>{"IWMSyncReader::SetRange(3333333, 0)",
                                        "IWMSyncReader::SetRange(0, 0)",
                                        "IWMSyncReader::SetRange(0, 0)"}),
              ranges);
    // operations() lists the calls that can be made to fail, in order, with each name counted
    // separately. HeapFree and the header's Release were called too but are absent.
    std::vector<std::pair<std::string, int>> points;
    for (const sim::call &c : sim::operations())
        points.emplace_back(c.name, c.ordinal);
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{
                  {"WMCreateSyncReader", 1},
                  {"IWMSyncReader::Open", 1},
                  {"IWMSyncReader::SetRange", 1},
                  {"IWMSyncReader::SetRange", 2},
                  {"IWMSyncReader::SetRange", 3},
                  {"HeapAlloc", 1},
                  {"HeapAlloc", 2},
                  {"HeapAlloc", 3},
                  {"IWMSyncReader::QueryInterface(IWMProfile)", 1},
                  {"IWMSyncReader::QueryInterface(IWMHeaderInfo)", 1},
              }),
              points)
        << sim::log_text();
    EXPECT_EQ(1, sim::call_count("HeapFree")) << "frees are logged, not offered for injection";

    // Ordinals count from the last clear_log; injections stay.
    sim::clear_log();
    // This is the reader's fourth SetRange but ordinal 1 again, so it passes; the next is ordinal
    // 2 and meets the injection set earlier.
    EXPECT_EQ(S_OK, reader->SetRange(0, 0));
    EXPECT_EQ(chosen, reader->SetRange(0, 0));
    reader->Close();
    reader->Release();
}

// The path needs 8 bytes with its terminator. A shorter buffer gives the size needed, 8, and stays
// untouched; one that fits gives the length without the terminator, 7.
TEST_F(SimAccountingTest, GetTempPathAHonoursTheBufferLength) {
    sim::set_temp_path("/x/tmp/"); // 7 characters
    struct {
        DWORD length;
        DWORD result;
        const char *buffer;
    } cases[] = {
        {0, 8, "\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB"},
        {7, 8, "\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB"},
        {8, 7, "/x/tmp/"},
        {4096, 7, "/x/tmp/"},
    };
    for (const auto &c : cases) {
        std::vector<char> buffer(4096, '\xAB');
        EXPECT_EQ(c.result, GetTempPathA(c.length, buffer.data())) << c.length;
        // Eight bytes are compared so that the terminator after the 7 characters is checked as
        // well, or, for a buffer too short, that the 0xAB fill survived.
        EXPECT_EQ(std::string(c.buffer, 8), std::string(buffer.data(), 8)) << c.length;
    }
    sim::fail("GetTempPathA", 5); // the calls above were 1 to 4
    std::vector<char> buffer(64, '\xAB');
    EXPECT_EQ(0u, GetTempPathA(64, buffer.data()));
}

} // namespace
