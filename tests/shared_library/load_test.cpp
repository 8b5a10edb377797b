// libtessra.so loaded on demand, as a host loads the library: the attach
// runs at load and the detach at unload, only the wm_ functions are
// exported, and a library whose runtime failed to bind fails every call
// safely, since on this system it cannot refuse to load.
#include "sim.h"
#include "tessra.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

struct loaded_library {
    void *module = nullptr;

    loaded_library() { module = dlopen(TESSRA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    ~loaded_library() {
        if (module)
            dlclose(module);
    }
    template <typename T> T get(const char *name) {
        return reinterpret_cast<T>(dlsym(module, name));
    }
};

class SharedLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override {
        EXPECT_EQ(sim::modules_held(), 0) << sim::log_text();
        EXPECT_EQ(sim::leaks(), "");
        EXPECT_TRUE(sim::errors().empty());
    }
};

TEST_F(SharedLibraryTest, LoadingAttachesAndUnloadingDetaches) {
    {
        loaded_library library;
        ASSERT_NE(library.module, nullptr) << dlerror();
        EXPECT_EQ(sim::load_library_count(), 1);
        EXPECT_EQ(sim::call_count("GetProcAddress"), 4);
        EXPECT_EQ(sim::modules_held(), 1);
    }
    EXPECT_EQ(sim::free_library_count(), 1);
}

TEST_F(SharedLibraryTest, ExportsOnlyTheWmFunctions) {
    loaded_library library;
    ASSERT_NE(library.module, nullptr) << dlerror();
    EXPECT_NE(library.get<void *>("wm_close"), nullptr);
    for (const char *internal :
         {"DllMain", "platform_bind", "com_ensure", "handle_release", "open_handles", "com_state",
          "LoadLibraryA", "HeapAlloc", "MultiByteToWideChar"})
        EXPECT_EQ(library.get<void *>(internal), nullptr) << internal;
}

TEST_F(SharedLibraryTest, WithoutTheRuntimeEveryCallFailsSafely) {
    for (bool module_present : {false, true}) {
        SCOPED_TRACE(module_present ? "an entry point missing" : "no module");
        sim::reset();
        if (module_present)
            sim::remove_entry_point("WMCreateIndexer");
        else
            sim::set_module_present(false);
        loaded_library library;
        ASSERT_NE(library.module, nullptr) << dlerror();
        // The failed attach was answered by a detach at once.
        EXPECT_EQ(sim::modules_held(), 0);
        sim::clear_log();

        auto open = library.get<decltype(&wm_open)>("wm_open");
        auto create = library.get<decltype(&wm_create)>("wm_create");
        auto video_init = library.get<decltype(&wm_codecs_video_init)>("wm_codecs_video_init");
        auto audio_init = library.get<decltype(&wm_codecs_audio_init)>("wm_codecs_audio_init");
        auto probe = library.get<decltype(&wm_encoder_installed)>("wm_encoder_installed");
        auto close = library.get<decltype(&wm_close)>("wm_close");
        ASSERT_TRUE(open && create && video_init && audio_init && probe && close);

        const char *error = "sentinel";
        EXPECT_EQ(open("file.wmv", &error), nullptr);
        EXPECT_EQ(error, nullptr);
        error = "sentinel";
        EXPECT_EQ(create("out.wmv", &error, sim::FOURCC_WMV1, 320, 240, 24, 25.0, 0, 0x161, 44100,
                         2, 16, 0),
                  nullptr);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(video_init(), 0);
        EXPECT_EQ(audio_init(), 0);
        EXPECT_EQ(probe(), 0);
        EXPECT_EQ(close(nullptr), 1);
        for (const sim::call &c : sim::calls()) {
            // Nothing of the runtime or of COM is touched; at most the
            // probe's own look for a temporary directory and its clean-up.
            EXPECT_TRUE(c.name == "GetTempPathA" || c.name == "_unlink") << c.text;
        }
    }
}

} // namespace
