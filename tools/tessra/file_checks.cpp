/*
 * Refuses bad paths early, before a command starts decoding or writing. An input must be readable
 * and begin like an ASF file; an output must not be a directory, nor an existing file unless
 * overwriting is allowed. The input check hands its reason back as text, with an empty string for
 * success, while the output check reports the refusal itself and returns only a yes or no.
 */
#include "file_checks.h"

#include "asf_header.h"
#include "media.h"
#include "system.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

std::string input_problem(const char *path) {
    std::string reason = unreadable_reason(path);
    if (!reason.empty())
        return reason;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return "cannot be opened";
    uint8_t start[16] = {};
    // A file shorter than 16 bytes is no read error here: is_asf_start gets the count actually
    // read and judges by that.
    size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    return is_asf_start(start, got) ? "" : "not a Windows Media file";
}

bool is_standard_output(const char *path) {
    return std::strcmp(path, "-") == 0;
}

bool output_allowed(const char *command, const char *path, bool overwrite, bool writable) {
    if (is_standard_output(path)) {
        // Pictures and sound are not for the screen.
        if (stdout_is_terminal()) {
            report(command, "standard output", "is a terminal; redirect it to a file or a pipe");
            return false;
        }
        return true;
    }
    bool directory = false;
    if (path_exists(path, directory)) {
        if (directory) {
            report(command, path, "is a directory");
            return false;
        }
        if (!overwrite) {
            report(command, path, "already exists (-y or --overwrite writes over it)");
            return false;
        }
    }
    std::string reason = writable ? unwritable_reason(path) : "";
    if (!reason.empty()) {
        report(command, path, reason);
        return false;
    }
    return true;
}
