// COM initialisation once per process, and its undoing by the last close.
#include "lifecycle/com.h"
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "tessra_test.h"

#include <gtest/gtest.h>

namespace {

// Checks when com_ensure calls CoInitialize and what it records in com_state: com_owned for S_OK,
// com_external for S_FALSE, and com_not_ours after a failure, which lets the next call try again.
// No handle is closed here, so a test that gets S_OK calls CoUninitialize itself.
class ComTest : public LibraryTest {};

TEST_F(ComTest, CoInitializeResultsDecideTheState) {
    struct row {
        HRESULT result;
        int32_t ensured;
        int32_t state;
    } rows[] = {
        {S_OK, 1, com_owned},
        {S_FALSE, 1, com_external},
        {E_FAIL, 0, com_not_ours},
        {E_OUTOFMEMORY, 0, com_not_ours},
        {static_cast<HRESULT>(0x80010106), 0, com_not_ours}, // RPC_E_CHANGED_MODE
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.result);
        // The state kept from the row before would make com_ensure return at once, without the
        // CoInitialize call that the row is about.
        com_state = com_not_ours;
        sim::set_co_initialize_result(r.result);
        sim::clear_log();
        EXPECT_EQ(com_ensure(), r.ensured);
        EXPECT_EQ(com_state, r.state);
        EXPECT_EQ(sim::call_texts("CoInitialize").size(), 1u);
        if (r.result == S_OK)
            CoUninitialize(); // give the sim its balance back
    }
}

TEST_F(ComTest, AFailedInitialisationIsTriedAgain) {
    // Only the first call fails, so the second com_ensure reaches the platform again and succeeds.
    sim::fail("CoInitialize", 1, E_FAIL);
    EXPECT_EQ(com_ensure(), 0);
    EXPECT_EQ(com_state, com_not_ours);
    EXPECT_EQ(com_ensure(), 1);
    EXPECT_EQ(com_state, com_owned);
    EXPECT_EQ(sim::call_count("CoInitialize"), 2);
    CoUninitialize();
}

TEST_F(ComTest, OnceInitialisedNoPlatformCallIsMade) {
    for (HRESULT first : {S_OK, S_FALSE}) {
        com_state = com_not_ours;
        sim::set_co_initialize_result(first);
        ASSERT_EQ(com_ensure(), 1);
        sim::clear_log();
        EXPECT_EQ(com_ensure(), 1);
        EXPECT_EQ(com_ensure(), 1);
        EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
        if (first == S_OK)
            CoUninitialize();
    }
}

TEST_F(ComTest, AnUnboundLibraryNeverTouchesCom) {
    // The flag is checked before the platform is asked. It is shared module state, so it is put
    // back at the end.
    library_attached = 0;
    EXPECT_EQ(com_ensure(), 0);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    library_attached = 1;
}

} // namespace
