// PNG files through libpng's simplified writing interface, which takes the
// rows in B, G, R order as they are.
#include "image.h"

#include <png.h>

#include <cstring>

bool write_png(const char *path, const image &picture, std::string &error) {
    image packed = convert_depth(picture, 3);
    png_image description;
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(packed.width);
    description.height = static_cast<png_uint_32>(packed.height);
    description.format = PNG_FORMAT_BGR;
    if (!png_image_write_to_file(&description, path, 0, packed.pixels.data(),
                                 static_cast<png_int_32>(packed.row_bytes()), nullptr)) {
        error = description.message;
        png_image_free(&description);
        return false;
    }
    return true;
}
