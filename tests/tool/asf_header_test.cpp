// The command's own parser of ASF headers, below the command.
#include "tool_test.h"

#include "asf_header.h"

namespace {

// A Windows encoder puts the header extension, with each stream's
// extended properties, before the streams' own properties objects.
TEST(AsfHeader, ExtendedPropertiesBeforeTheirStreamAreKept) {
    asf_header header;
    std::string error;
    ASSERT_TRUE(read_asf_header(windows_file("audioscan__wmv92.wmv").c_str(), header, error))
        << error;
    ASSERT_EQ(header.streams.size(), 1u);
    EXPECT_EQ(header.streams[0].fourcc, 0x3253534du); // MSS2
    // 3 frames a second, as 100 ns units.
    EXPECT_EQ(header.streams[0].time_per_frame, 3333333u);
    EXPECT_TRUE(header.seekable);
    EXPECT_FALSE(header.encrypted);
}

} // namespace
