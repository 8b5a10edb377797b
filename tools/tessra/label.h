// Text labels drawn into a picture with a font of the system: FreeType
// with a monospaced font that fontconfig finds, or GDI's fixed-pitch font
// on Windows.
#ifndef TESSRA_TOOL_LABEL_H
#define TESSRA_TOOL_LABEL_H

#include "image.h"

#include <string>

struct label_font;

// A font whose lines are about pixel_height pixels tall; null with an
// explanation when the system has none.
label_font *label_font_open(int32_t pixel_height, std::string &error);
void label_font_close(label_font *font);

// The width in pixels that label_draw takes for the text.
int32_t label_width(label_font *font, const char *text);

// Draws one line of ASCII text in white with its top left corner at (x,
// y), clipped to the canvas.
void label_draw(label_font *font, image &canvas, int32_t x, int32_t y, const char *text);

#endif
