// PNG files through libpng. zlib's fastest level with the Up filter:
// frames of video are large and written by the thousand, and the default
// level with libpng's adaptive filter choice spends most of a frame's
// time compressing for a file a little smaller.
#include "image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct png_failure {
    char message[256];
};

// The stream the PNG goes to, and the system's reason when a write failed
// (libpng's own message would be "Write Error").
struct png_sink {
    std::FILE *file;
    int error;
};

void on_error(png_structp png, png_const_charp message) {
    png_failure *failure = static_cast<png_failure *>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void on_write(png_structp png, png_bytep data, size_t size) {
    png_sink *sink = static_cast<png_sink *>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, size, sink->file) != size) {
        sink->error = errno ? errno : EIO;
        png_error(png, std::strerror(sink->error));
    }
}

void on_flush(png_structp png) {
    png_sink *sink = static_cast<png_sink *>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        sink->error = errno ? errno : EIO;
        png_error(png, std::strerror(sink->error));
    }
}

void on_warning(png_structp, png_const_charp) {}

// Writes the rows to an open stream; false with libpng's message.
bool encode(std::FILE *file, const image &packed, std::string &error) {
    png_failure failure{};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
    if (!png) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<size_t>(packed.height));
    for (int32_t y = 0; y < packed.height; y++)
        rows[y] = const_cast<png_bytep>(packed.row(y));
    bool written = false;
    png_sink sink{file, 0};
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &sink, on_write, on_flush);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_IHDR(png, info, static_cast<png_uint_32>(packed.width),
                     static_cast<png_uint_32>(packed.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        png_set_bgr(png);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        written = true;
    } else {
        error = info ? failure.message : "libpng could not start";
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

} // namespace

bool write_png(const char *path, const image &picture, std::string &error) {
    image packed = convert_depth(picture, 3);
    if (std::strcmp(path, "-") == 0) {
        if (!encode(stdout, packed, error))
            return false;
        if (std::fflush(stdout) != 0) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    }
    std::FILE *file = std::fopen(path, "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool written = encode(file, packed, error);
    if (std::fclose(file) != 0 && written) {
        error = std::strerror(errno);
        written = false;
    }
    if (!written)
        std::remove(path);
    return written;
}
