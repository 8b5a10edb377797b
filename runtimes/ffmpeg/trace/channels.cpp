/*
 * Holds the set of traced channels as one bit mask that other code queries through enabled. The
 * first call to start parses the environment variable, item by item, into a local mask and an
 * FFmpeg log level, redirects FFmpeg's log if that channel was asked for, and then publishes the
 * mask. Until that store, enabled answers false for any channel.
 */
#include "trace/channels.h"

#include "trace/ffmpeg_channel.h"
#include "trace/trace_line.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace ffrt {
namespace trace {
namespace {

// Indexed by the value of `channel`, so the order must match the enum.
constexpr const char *names[] = {"reader", "detector", "writer", "profile", "ffmpeg"};
constexpr int channel_count = sizeof(names) / sizeof(names[0]);

std::atomic<unsigned> enabled_channels{0};
std::once_flag started;

unsigned bit(channel which) {
    return 1u << static_cast<unsigned>(which);
}

// One item of the value: "all" or "1", a channel's name, or "ffmpeg=LEVEL"
// with one of FFmpeg's level names. Unknown items are reported and left out.
void take_item(const std::string &item, unsigned &channels, int &level) {
    // A "0" adds nothing but doesn't clear either: "reader,0" still traces the reader.
    if (item.empty() || item == "0")
        return;
    if (item == "all" || item == "1") {
        channels = (1u << channel_count) - 1;
        return;
    }
    std::string name = item.substr(0, item.find('='));
    for (int i = 0; i < channel_count; i++) {
        if (name != names[i])
            continue;
        channel which = static_cast<channel>(i);
        // Only ffmpeg takes a value after '='. "reader=debug" or an unknown level breaks out to
        // the note below and leaves the mask as it was.
        if (name.size() < item.size()) {
            const char *asked = item.c_str() + name.size() + 1;
            if (which != channel::ffmpeg || !ffmpeg_level_of(asked, level))
                break;
        }
        channels |= bit(which);
        return;
    }
    write_note(
        "TESSRA_TRACE: no channel \"%s\" (reader, detector, writer, profile, ffmpeg[=level], "
        "all)",
        item.c_str());
}

void set_channels(const char *value) {
    unsigned channels = 0;
    int level = default_ffmpeg_level;
    std::string text = value ? value : "";
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find(',', from);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(from, end - from);
        item.erase(0, item.find_first_not_of(" \t"));
        // For an item of blanks alone the first erase empties it; here npos + 1 wraps to 0, which
        // is still a valid position.
        item.erase(item.find_last_not_of(" \t") + 1);
        take_item(item, channels, level);
        from = end + 1;
    }
    if (channels & bit(channel::ffmpeg))
        route_ffmpeg_log(level);
    enabled_channels.store(channels);
}

} // namespace

const char *channel_name(channel which) {
    return names[static_cast<int>(which)];
}

void start() {
    std::call_once(started, [] { set_channels(std::getenv("TESSRA_TRACE")); });
}

bool enabled(channel which) {
    // Relaxed order is enough, as the answer depends on this one value.
    return (enabled_channels.load(std::memory_order_relaxed) & bit(which)) != 0;
}

} // namespace trace
} // namespace ffrt
