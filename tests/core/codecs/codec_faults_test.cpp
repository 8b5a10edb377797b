// Every platform operation of the codec enumerations failed in turn: the
// result, whether the table was built, and that nothing is left behind.
#include "tessra_test.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct catalogue_kind {
    const char *what;
    int32_t(WM_CALL *init)();
    const char *(WM_CALL *get_name)(int32_t);
    void (*script)();
};

const catalogue_kind kinds[] = {
    {"video", wm_codecs_video_init, wm_codecs_video_get_name, [] {}},
    // A second audio codec, so that a failure can come after an entry.
    {"audio", wm_codecs_audio_init, wm_codecs_audio_get_name,
     [] {
         sim::audio_codecs().push_back({u"Second", {sim::audio_type(44100, 2, 16, 0x0162)}});
     }},
};

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where a call stands in a list of operations.
size_t position_of(const std::vector<sim::call> &operations, const std::string &name, int ordinal) {
    for (size_t i = 0; i < operations.size(); i++)
        if (operations[i].name == name && operations[i].ordinal == ordinal)
            return i;
    ADD_FAILURE() << name << " #" << ordinal << " was not in the clean run";
    return operations.size();
}

using CatalogueFaults = LibraryTest;

TEST_F(CatalogueFaults, EveryFailureFailsTheInitAndKeepsWhatWasCounted) {
    for (const catalogue_kind &kind : kinds) {
        SCOPED_TRACE(kind.what);
        // The clean run: two entries, and where its phases begin.
        ASSERT_TRUE(fresh_library());
        kind.script();
        ASSERT_EQ(kind.init(), 2);
        const std::vector<sim::call> clean = sim::operations();
        const std::string names[2] = {kind.get_name(0), kind.get_name(1)};
        auto table = std::find_if(clean.begin(), clean.end(),
                                  [](const sim::call &c) { return c.name == "HeapAlloc"; });
        ASSERT_NE(table, clean.end());
        const size_t table_made = table - clean.begin();
        std::vector<size_t> codec_starts;
        for (size_t i = 0; i < clean.size(); i++)
            if (ends_with(clean[i].name, "QueryInterface(IWMCodecInfo2)"))
                codec_starts.push_back(i);
        ASSERT_EQ(codec_starts.size(), 2u);

        int32_t result = -1;
        std::vector<std::string> failed_names;
        for_each_fault(
            kind.script, [&] { result = kind.init(); },
            [&](const sim::call &failed) {
                SCOPED_TRACE(failed.name + " #" + std::to_string(failed.ordinal));
                if (failed.name.empty()) { // the run without failures
                    EXPECT_EQ(result, 2);
                    return;
                }
                failed_names.push_back(failed.name);
                size_t at = position_of(clean, failed.name, failed.ordinal);
                bool name_only = ends_with(failed.name, "GetCodecName");
                if (name_only) {
                    // Its result is not looked at: that entry's name is empty.
                    EXPECT_EQ(result, 2);
                    int32_t entry = at < codec_starts[1] ? 0 : 1;
                    EXPECT_STREQ(kind.get_name(entry), "");
                    EXPECT_STREQ(kind.get_name(1 - entry), names[1 - entry].c_str());
                } else {
                    EXPECT_EQ(result, 0);
                }
                sim::clear_failures();
                sim::clear_log();
                int32_t again = kind.init();
                if (at <= table_made) {
                    // Nothing was built: the next call starts again.
                    EXPECT_EQ(again, 2);
                    EXPECT_FALSE(sim::calls().empty());
                } else {
                    // Built: it keeps what was counted before the failure.
                    int32_t counted = name_only ? 2 : at >= codec_starts[1] ? 1 : 0;
                    EXPECT_EQ(again, counted);
                    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
                    if (!name_only && counted == 1) {
                        EXPECT_STREQ(kind.get_name(0), names[0].c_str());
                    }
                    EXPECT_EQ(kind.get_name(counted), nullptr);
                }
            });
        // The loop reached the operations of both phases and both codecs.
        for (const char *name : {"CoInitialize", "WMCreateProfileManager", "HeapAlloc"})
            EXPECT_NE(std::find(failed_names.begin(), failed_names.end(), name), failed_names.end())
                << name;
        EXPECT_EQ(failed_names.size(), clean.size());
    }
}

} // namespace
