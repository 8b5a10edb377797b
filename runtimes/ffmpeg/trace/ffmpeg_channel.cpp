/*
 * Turns FFmpeg's log callbacks into lines on the trace's ffmpeg channel. route_ffmpeg_log sets
 * FFmpeg's level and installs log_to_trace, which gathers the pieces of a message in a per-thread
 * buffer until a newline arrives or the buffer is full. The level table serves both directions,
 * from a name to a level and back.
 */
#include "trace/ffmpeg_channel.h"

#include "ffmpeg.h"
#include "trace/trace_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ffrt {
namespace trace {
namespace {

struct level_name {
    const char *name;
    int level;
};
// name_of keeps the last entry that fits, so the entries from panic on must stay in ascending
// order.
constexpr level_name levels[] = {
    {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},     {"trace", AV_LOG_TRACE},
};

// Rounds down to a named level: 20 lies between error (16) and warning (24) and gives "error".
const char *name_of(int level) {
    const char *name = "panic";
    for (const level_name &each : levels)
        if (each.level <= level && each.level >= AV_LOG_PANIC)
            name = each.name;
    return name;
}

// FFmpeg writes a line in pieces (a prefix, then the message), and may run
// on several threads at once: each thread gathers its own line and hands it
// to the trace when it ends.
struct pending_line {
    char text[1024] = {};
    size_t used = 0;
    int level = AV_LOG_INFO;
    // Has to survive between calls: FFmpeg updates it to tell whether the next piece begins a line
    // and gets a prefix.
    int print_prefix = 1;
};
thread_local pending_line pending;

void log_to_trace(void *context, int level, const char *format, va_list arguments) {
    // FFmpeg calls a custom callback for messages above the set level too, so the filter belongs
    // here.
    if (level > av_log_get_level())
        return;
    if (pending.used == 0)
        pending.level = level;
    char piece[1024];
    av_log_format_line2(context, level, format, arguments, piece, sizeof piece,
                        &pending.print_prefix);
    size_t length = std::strlen(piece);
    size_t room = sizeof pending.text - 1 - pending.used;
    size_t taken = length < room ? length : room;
    std::memcpy(pending.text + pending.used, piece, taken);
    pending.used += taken;
    pending.text[pending.used] = '\0';
    bool ended = length > 0 && piece[length - 1] == '\n';
    // A full buffer is written without waiting for the newline; room is therefore at least one
    // byte on each entry.
    if (!ended && pending.used < sizeof pending.text - 1)
        return;
    while (pending.used > 0 &&
           (pending.text[pending.used - 1] == '\n' || pending.text[pending.used - 1] == '\r'))
        pending.text[--pending.used] = '\0';
    write_channel_line(channel::ffmpeg, "%s: %s", name_of(pending.level), pending.text);
    pending.used = 0;
    pending.text[0] = '\0';
}

} // namespace

const int default_ffmpeg_level = AV_LOG_INFO;

// The match is exact, case included, and `level` stays untouched when nothing matches.
bool ffmpeg_level_of(const char *name, int &level) {
    for (const level_name &each : levels) {
        if (std::strcmp(each.name, name) == 0) {
            level = each.level;
            return true;
        }
    }
    return false;
}

// Both settings are process-wide, so they affect the host's own use of the same FFmpeg library.
void route_ffmpeg_log(int level) {
    av_log_set_level(level);
    av_log_set_callback(log_to_trace);
}

} // namespace trace
} // namespace ffrt
