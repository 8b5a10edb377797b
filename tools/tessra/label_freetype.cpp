// Labels through FreeType, with the monospaced font that fontconfig picks
// (DejaVu Sans Mono on Debian, package fonts-dejavu-core).
#include "label.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

// Owns both FreeType objects. The face was made from the library, so it has to be released first.
struct label_font {
    FT_Library library;
    FT_Face face;
    int32_t ascent; // pixels from the line's top to its baseline
};

namespace {

// The file of the font fontconfig matches to a bold monospaced face.
std::string find_font_file() {
    std::string path;
    if (!FcInit())
        return path;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("monospace:bold"));
    if (!pattern) {
        FcFini();
        return path;
    }
    // Both substitutions must come before the match: they apply the user's configuration and then
    // fill in defaults for what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcChar8 *file = nullptr;
    // The string belongs to the matched pattern, so it is copied into path before the pattern is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char *>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    // Only the path is kept: fontconfig's configuration is given back.
    FcFini();
    return path;
}

} // namespace

// The caller owns the result and gives it back with label_font_close. Each failure releases what
// was set up so far, sets error and returns null.
label_font *label_font_open(int32_t pixel_height, std::string &error) {
    std::string file = find_font_file();
    if (file.empty()) {
        error = "fontconfig finds no monospaced font";
        return nullptr;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        error = "FreeType could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    // A width of 0 means the same as the height. The size is set only if the face loaded, so on
    // failure face may or may not exist, hence the test before it is released.
    if (FT_New_Face(library, file.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, pixel_height)) {
        error = "FreeType cannot use the font " + file;
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    // FreeType gives this in 64ths of a pixel, so 832 becomes 13.
    int32_t ascent = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    return new label_font{library, face, ascent};
}

void label_font_close(label_font *font) {
    if (!font)
        return;
    FT_Done_Face(font->face);
    FT_Done_FreeType(font->library);
    delete font;
}

// Adds up the advances with the same rounding down as label_draw, and skips characters that fail
// to load just as it does, so the measured and drawn widths agree.
int32_t label_width(label_font *font, const char *text) {
    int32_t width = 0;
    for (const char *c = text; *c; c++)
        if (!FT_Load_Char(font->face, static_cast<unsigned char>(*c), FT_LOAD_DEFAULT))
            width += static_cast<int32_t>(font->face->glyph->advance.x >> 6);
    return width;
}

void label_draw(label_font *font, image &canvas, int32_t x, int32_t y, const char *text) {
    int32_t pen = x;
    // FreeType places glyphs relative to the baseline, so the top edge the caller gives is moved
    // down by the ascent.
    const int32_t baseline = y + font->ascent;
    for (const char *c = text; *c; c++) {
        if (FT_Load_Char(font->face, static_cast<unsigned char>(*c), FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot glyph = font->face->glyph;
        const FT_Bitmap &bitmap = glyph->bitmap;
        int32_t left = pen + glyph->bitmap_left;
        // bitmap_top counts upward from the baseline while canvas rows count downward: baseline 20
        // with bitmap_top 12 starts the glyph at row 8.
        int32_t top = baseline - glyph->bitmap_top;
        for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); row++) {
            int32_t cy = top + row;
            if (cy < 0 || cy >= canvas.height)
                continue;
            // Rows are pitch bytes apart, which may be more than the glyph's width.
            const unsigned char *coverage = bitmap.buffer + row * bitmap.pitch;
            for (int32_t col = 0; col < static_cast<int32_t>(bitmap.width); col++) {
                int32_t cx = left + col;
                if (cx < 0 || cx >= canvas.width)
                    continue;
                // White over the background, by the glyph's coverage.
                uint8_t *pixel = canvas.row(cy) + cx * canvas.bytes_per_pixel;
                // Only the three colour bytes change; a fourth byte is left alone. Full coverage
                // gives 255 and none keeps the pixel. A value of 55 at coverage 128 becomes 55 +
                // 200 * 128 / 255 = 155.
                for (int k = 0; k < 3; k++)
                    pixel[k] =
                        static_cast<uint8_t>(pixel[k] + (255 - pixel[k]) * coverage[col] / 255);
            }
        }
        pen += static_cast<int32_t>(glyph->advance.x >> 6);
    }
}
