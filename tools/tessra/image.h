// Pictures as the command handles them: rows top first, pixels in the
// byte order of the Windows formats (B, G, R, and an unused fourth byte at
// 32 bits), rows back to back.
#ifndef TESSRA_TOOL_IMAGE_H
#define TESSRA_TOOL_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

struct image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytes_per_pixel = 3; // 3 (BGR) or 4 (BGRX)
    std::vector<uint8_t> pixels;

    size_t row_bytes() const { return static_cast<size_t>(width) * bytes_per_pixel; }
    uint8_t *row(int32_t y) { return pixels.data() + y * row_bytes(); }
    const uint8_t *row(int32_t y) const { return pixels.data() + y * row_bytes(); }
};

image make_image(int32_t width, int32_t height, int32_t bytes_per_pixel);

// Writes the picture as a PNG file (8-bit RGB). Returns false with an
// explanation on failure. One source per system: libpng, or the Windows
// Imaging Component.
bool write_png(const char *path, const image &picture, std::string &error);

// The picture at another depth (3 or 4 bytes per pixel), rows in the same order.
image convert_depth(const image &picture, int32_t bytes_per_pixel);

// Copies the rows in the opposite order: top-first rows become the
// bottom-up rows of a Windows bitmap, and back.
void flip_rows(const image &picture, uint8_t *out);

// The picture scaled down (or up) to width x height, by averaging the
// source pixels that each target pixel covers.
image scale_image(const image &picture, int32_t width, int32_t height);

// Copies the picture into canvas with its top left corner at (x, y); both
// at the same depth, the picture within the canvas.
void paste_image(image &canvas, const image &picture, int32_t x, int32_t y);

#endif
