/*
 * Tests how a stream is numbered, named and added to a profile. The first test goes through create
 * and shifts the numbers the simulated profile hands out; the second calls register_stream
 * directly with one argument missing at a time. Refused numbers must fail the creation and leave
 * nothing behind.
 */
#include "lifecycle/module_state.h"
#include "write/register_stream.h"
#include "write_helpers.h"

namespace {

class RegisterStreamTest : public LibraryTest {};

TEST_F(RegisterStreamTest, ConnectionNameFollowsTheStreamNumber) {
    // The stream gets the number base + 1, and the name ends in it: base 11 gives "tessra12". Base
    // 127 gives 128, the first number refused, and 65534 gives 65535, the largest a WORD holds.
    struct {
        WORD base;
        bool video;
        const char *message; // null: created
        const char *first_connection;
    } cases[] = {
        {0, true, nullptr, "tessra1"},
        {11, true, nullptr, "tessra12"},
        {126, true, nullptr, "tessra127"}, // 127 is still accepted
        {127, true, "AddVideoStream failed", nullptr},
        {127, false, "AddAudioStream failed", nullptr},
        {65534, true, "AddVideoStream failed", nullptr},
    };
    for (const auto &c : cases) {
        sim::set_stream_number_base(c.base);
        sim::clear_log();
        const char *error = nullptr;
        wm_handle *handle = create(c.video ? video_only() : audio_only(), &error);
        if (c.message) {
            EXPECT_EQ(handle, nullptr) << c.base;
            EXPECT_STREQ(error, c.message) << c.base;
            EXPECT_EQ(open_handles, 0);
            expect_clean(std::to_string(c.base));
            continue;
        }
        ASSERT_NE(handle, nullptr) << error;
        EXPECT_EQ(given_profile()->streams.at(0).connection, c.first_connection);
        // The placeholder was given first, then replaced after AddStream.
        std::vector<std::string> names = sim::call_texts("IWMStreamConfig::SetConnectionName");
        ASSERT_GE(names.size(), 2u);
        EXPECT_NE(names[0].find("\"Video\""), std::string::npos) << names[0];
        EXPECT_NE(names[1].find(c.first_connection), std::string::npos) << names[1];
        wm_close(handle);
    }
}

TEST_F(RegisterStreamTest, MissingArgumentsAreRefused) {
    WM_MEDIA_TYPE type = {};
    // Both pointers only have to be non-null. The refusal must come before any call through them,
    // which the empty log confirms.
    IWMStreamConfig *config = reinterpret_cast<IWMStreamConfig *>(&type); // never called
    IWMProfile *profile = reinterpret_cast<IWMProfile *>(&type);
    EXPECT_EQ(register_stream(nullptr, profile, WTEXT("s"), WTEXT("c"), 1, &type), E_INVALIDARG);
    EXPECT_EQ(register_stream(config, nullptr, WTEXT("s"), WTEXT("c"), 1, &type), E_INVALIDARG);
    EXPECT_EQ(register_stream(config, profile, WTEXT("s"), WTEXT("c"), 1, nullptr), E_INVALIDARG);
    EXPECT_TRUE(sim::calls().empty());
}

} // namespace
