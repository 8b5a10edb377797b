/*
 * Creates, converts, scales and combines pictures held in memory. make_image allocates the results
 * of convert_depth and scale_image, which leave their source unchanged, while flip_rows and
 * paste_image write into storage the caller supplies. Rows are addressed through row_bytes,
 * without padding between them.
 */
#include "image.h"

#include <algorithm>
#include <cstring>

image make_image(int32_t width, int32_t height, int32_t bytes_per_pixel) {
    image picture;
    picture.width = width;
    picture.height = height;
    picture.bytes_per_pixel = bytes_per_pixel;
    // Zero bytes make the new picture black.
    picture.pixels.assign(picture.row_bytes() * height, 0);
    return picture;
}

image convert_depth(const image &picture, int32_t bytes_per_pixel) {
    if (picture.bytes_per_pixel == bytes_per_pixel)
        return picture;
    image out = make_image(picture.width, picture.height, bytes_per_pixel);
    size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    const uint8_t *from = picture.pixels.data();
    uint8_t *to = out.pixels.data();
    for (size_t i = 0; i < pixels; i++) {
        // Copies blue, green and red. Going from 3 to 4 bytes leaves the fourth at zero; going
        // from 4 to 3 drops it.
        std::memcpy(to, from, 3);
        from += picture.bytes_per_pixel;
        to += bytes_per_pixel;
    }
    return out;
}

// The output needs room for row_bytes() * height bytes and must not overlap the picture, since
// memcpy doesn't allow that.
void flip_rows(const image &picture, uint8_t *out) {
    size_t row = picture.row_bytes();
    for (int32_t y = 0; y < picture.height; y++)
        std::memcpy(out + (picture.height - 1 - y) * row, picture.row(y), row);
}

image scale_image(const image &picture, int32_t width, int32_t height) {
    image out = make_image(width, height, picture.bytes_per_pixel);
    const int32_t bpp = picture.bytes_per_pixel;
    for (int32_t y = 0; y < height; y++) {
        // The source rows [y0, y1) and columns [x0, x1) that the target pixel covers.
        int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(y) * picture.height / height);
        // Enlarging can give an empty range: from 2 rows to 4, row 0 would cover [0, 0). Taking at
        // least one row keeps count above zero for the division below.
        int32_t y1 = std::max(
            y0 + 1, static_cast<int32_t>(static_cast<int64_t>(y + 1) * picture.height / height));
        uint8_t *target = out.row(y);
        for (int32_t x = 0; x < width; x++) {
            int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(x) * picture.width / width);
            int32_t x1 = std::max(
                x0 + 1, static_cast<int32_t>(static_cast<int64_t>(x + 1) * picture.width / width));
            uint32_t sum[4] = {};
            for (int32_t sy = y0; sy < y1; sy++) {
                const uint8_t *source = picture.row(sy) + x0 * bpp;
                for (int32_t sx = x0; sx < x1; sx++, source += bpp)
                    for (int32_t c = 0; c < bpp; c++)
                        sum[c] += source[c];
            }
            uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3, not 2.
            for (int32_t c = 0; c < bpp; c++)
                target[x * bpp + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

void paste_image(image &canvas, const image &picture, int32_t x, int32_t y) {
    // Goes row by row because the canvas may be wider than the picture. Nothing is clipped here.
    for (int32_t row = 0; row < picture.height; row++)
        std::memcpy(canvas.row(y + row) + x * canvas.bytes_per_pixel, picture.row(row),
                    picture.row_bytes());
}
