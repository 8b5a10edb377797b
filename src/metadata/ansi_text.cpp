#include "metadata/ansi_text.h"

namespace {

int32_t is_high_surrogate(WCHAR unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

int32_t utf16_to_ansi(const WCHAR *text, int32_t units, char *out, int32_t out_bytes) {
    out[0] = 0;
    int32_t length = 0;
    while (length < units && text[length] != 0)
        length++;
    if (length == 0)
        return 1;
    int32_t room = out_bytes - 1; // the terminator is written here, not converted
    // Every character takes at least one byte and at most two units, so
    // more units than that can never fit.
    int32_t keep = length;
    if (keep > 2 * room)
        keep = 2 * room;
    // The conversion fails as a whole when its result does not fit: drop
    // characters from the end until it does, never half a surrogate pair.
    while (keep > 0) {
        int written =
            WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, text, keep, out, room, nullptr, nullptr);
        if (written > 0 && written <= room) {
            out[written] = 0;
            return keep == length;
        }
        keep--;
        if (keep > 0 && is_high_surrogate(text[keep - 1]))
            keep--;
    }
    out[0] = 0;
    return 0;
}
