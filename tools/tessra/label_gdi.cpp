// Labels through GDI: the system's fixed-pitch font, drawn into a small
// bitmap and laid over the picture in white.
#include "label.h"

#include <windows.h>

#include <cstring>

// Owns the context and the font together. previous_font is what the new context held before, kept
// because GDI does not delete a font that is still selected.
struct label_font {
    HDC context;
    HFONT font;
    HGDIOBJ previous_font;
};

// Returns an object for label_font_close to free, or null with error set and nothing left to free.
// Font, colour and background mode are set on the context once, so label_width and label_draw
// share them.
label_font *label_font_open(int32_t pixel_height, std::string &error) {
    HDC context = CreateCompatibleDC(nullptr);
    if (!context) {
        error = "no device context";
        return nullptr;
    }
    // A negative height asks for that character height, without the internal leading that a
    // positive cell height includes. With no face name, pitch and family guide the choice.
    HFONT font = CreateFontA(-pixel_height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             FIXED_PITCH | FF_MODERN, nullptr);
    if (!font) {
        DeleteDC(context);
        error = "no fixed-pitch font";
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(context, font);
    SetTextColor(context, RGB(255, 255, 255));
    SetBkMode(context, TRANSPARENT);
    return new label_font{context, font, previous};
}

void label_font_close(label_font *font) {
    if (!font)
        return;
    // The old font goes back first, so that ours is no longer selected when it is deleted.
    SelectObject(font->context, font->previous_font);
    DeleteObject(font->font);
    DeleteDC(font->context);
    delete font;
}

// Empty text and a failed measurement both give 0. label_draw measures in the same way, so the two
// agree on the width.
int32_t label_width(label_font *font, const char *text) {
    SIZE extent{};
    int length = static_cast<int>(std::strlen(text));
    if (!length || !GetTextExtentPoint32A(font->context, text, length, &extent))
        return 0;
    return extent.cx;
}

void label_draw(label_font *font, image &canvas, int32_t x, int32_t y, const char *text) {
    int length = static_cast<int>(std::strlen(text));
    SIZE extent{};
    if (!length || !GetTextExtentPoint32A(font->context, text, length, &extent))
        return;
    // White text on a black bitmap: each pixel's brightness is the glyphs' coverage.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = extent.cx;
    info.bmiHeader.biHeight = -extent.cy; // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(font->context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return;
    HGDIOBJ previous = SelectObject(font->context, bitmap);
    TextOutA(font->context, 0, 0, text, length);
    // GDI may batch its calls; without the flush the loop could read the bits before the text is
    // in them.
    GdiFlush();
    // Rows of a bitmap are padded to four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives
    // 16.
    const int32_t stride = (extent.cx * 3 + 3) & ~3;
    for (int32_t row = 0; row < extent.cy; row++) {
        // Each row and column is clipped by itself, so x and y may be negative or the label may
        // run past an edge.
        int32_t cy = y + row;
        if (cy < 0 || cy >= canvas.height)
            continue;
        const uint8_t *source = static_cast<const uint8_t *>(bits) + row * stride;
        for (int32_t col = 0; col < extent.cx; col++) {
            int32_t cx = x + col;
            if (cx < 0 || cx >= canvas.width)
                continue;
            const uint8_t *glyph = source + col * 3;
            // The strongest of the three channels counts, so unequal channels still give a single
            // coverage.
            uint8_t coverage = glyph[0] > glyph[1] ? glyph[0] : glyph[1];
            coverage = coverage > glyph[2] ? coverage : glyph[2];
            // Moves the first three bytes towards 255 by the coverage: 100 at coverage 128 becomes
            // 100 + 155 * 128 / 255 = 177. A fourth byte, if there is one, stays as it was.
            uint8_t *pixel = canvas.row(cy) + cx * canvas.bytes_per_pixel;
            for (int k = 0; k < 3; k++)
                pixel[k] = static_cast<uint8_t>(pixel[k] + (255 - pixel[k]) * coverage / 255);
        }
    }
    // The context outlives this call, and the bitmap must be out of it before it can be deleted.
    SelectObject(font->context, previous);
    DeleteObject(bitmap);
}
