#include "read/file_description.h"

namespace ffrt {

std::shared_ptr<const media_file> file_description(const std::string &path,
                                                   const input_file &input) {
    // Kept per name too: a description holds the name its streams are
    // opened by.
    const std::string key = "media file " + path;
    if (std::shared_ptr<void> kept = input.record(key))
        return std::static_pointer_cast<const media_file>(kept);
    auto file = std::make_shared<media_file>();
    if (!read_media_file(path, *file))
        return nullptr;
    input.keep_record(key,
                      std::const_pointer_cast<void>(std::static_pointer_cast<const void>(file)));
    return file;
}

} // namespace ffrt
