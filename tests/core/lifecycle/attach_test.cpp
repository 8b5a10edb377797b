// Attach and detach: binding to wmvcore.dll and its four entry points.
#include "lifecycle/attach.h"
#include "lifecycle/module_state.h"
#include "sim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls DllMain directly, with the loader simulated, and checks the result against the log of
// loader calls and the fields of platform_binding. Simulator and module state are both reset
// before a test, since the binding is global and would carry over. TearDown wants no module held,
// so a test that loads it must also send the detach, even after a failed attach.
class AttachTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        module_state_reset();
    }
    void TearDown() override {
        EXPECT_EQ(sim::modules_held(), 0);
        EXPECT_TRUE(sim::errors().empty());
    }
};

TEST_F(AttachTest, BindsTheFourEntryPointsAndFreesTheModuleAtDetach) {
    ASSERT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(sim::call_texts("LoadLibraryA"),
              std::vector<std::string>{"LoadLibraryA(\"wmvcore.dll\")"});
    std::vector<std::string> resolved;
    // Taken in log order, because the lookups are compared position by position with the list
    // below: a changed order fails the test, not just a missing name.
    for (const sim::call &c : sim::calls())
        if (c.name == "GetProcAddress")
            resolved.push_back(c.text);
    ASSERT_EQ(resolved.size(), 4u);
    const char *order[] = {"WMCreateSyncReader", "WMCreateIndexer", "WMCreateWriter",
                           "WMCreateProfileManager"};
    for (int i = 0; i < 4; i++)
        EXPECT_NE(resolved[i].find(order[i]), std::string::npos) << resolved[i];
    EXPECT_NE(platform_binding.create_sync_reader, nullptr);
    EXPECT_NE(platform_binding.create_writer, nullptr);
    EXPECT_NE(platform_binding.create_profile_manager, nullptr);
    EXPECT_EQ(sim::modules_held(), 1);

    EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(sim::free_library_count(), 1);
    EXPECT_EQ(platform_binding.module, nullptr);
    // Nothing but the module is undone: the entry points stay as they were.
    EXPECT_NE(platform_binding.create_writer, nullptr);
    // Detach leaves COM alone; undoing the initialisation is the work of the last wm_close.
    EXPECT_EQ(sim::call_count("CoUninitialize"), 0);
}

TEST_F(AttachTest, FailsWithoutTheModule) {
    sim::set_module_present(false);
    EXPECT_FALSE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(sim::call_count("GetProcAddress"), 0);
    EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(sim::free_library_count(), 0); // nothing was loaded
}

TEST_F(AttachTest, FailsWithoutAnyOneEntryPointAndTheDetachFreesTheModule) {
    for (const char *missing :
         {"WMCreateSyncReader", "WMCreateIndexer", "WMCreateWriter", "WMCreateProfileManager"}) {
        SCOPED_TRACE(missing);
        // SetUp runs once for the whole test, not per pass. The reset is repeated here because the
        // counts below, four lookups and one free, hold only from a fresh start.
        sim::reset();
        module_state_reset();
        sim::remove_entry_point(missing);
        EXPECT_FALSE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
        // Every entry point is still asked for, the missing one included.
        EXPECT_EQ(sim::call_count("GetProcAddress"), 4);
        // The failed attach keeps the module loaded and leaves the freeing to the detach.
        EXPECT_EQ(sim::modules_held(), 1);
        // The start-up code answers a failed attach with a detach.
        EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
        EXPECT_EQ(sim::modules_held(), 0);
        EXPECT_EQ(sim::free_library_count(), 1);
    }
}

TEST_F(AttachTest, ThreadNotificationsDoNothing) {
    // No attach comes first, so thread notices must succeed on an unbound library too.
    for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)}) {
        EXPECT_TRUE(DllMain(nullptr, reason, nullptr));
    }
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
}

TEST_F(AttachTest, ASecondDetachFreesNothingMore) {
    ASSERT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    // The first detach has already cleared platform_binding.module, so this one succeeds with
    // nothing left to free.
    EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(sim::free_library_count(), 1);
}

} // namespace
