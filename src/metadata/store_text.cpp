#include "metadata/store_text.h"

int32_t store_text(wm_handle *handle, WCHAR (&field)[text_units], const char *text) {
    handle->metadata_set = 1;
    // Converted aside first: a conversion that fails part way may have
    // written a part of the text without its terminator.
    WCHAR converted[text_units] = {};
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, converted, text_units);
    if (units <= 0 || units > text_units || converted[units - 1] != 0)
        return 0;
    for (int32_t i = 0; i < text_units; i++)
        field[i] = i < units ? converted[i] : 0;
    return units;
}
