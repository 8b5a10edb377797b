/*
 * Defines the table whose rows pair each attribute name with its library getter and setter, in
 * text_attribute's field order.
 */
#include "attributes.h"

const text_attribute text_attributes[6] = {
    {"title", wm_get_title, wm_set_title},
    {"author", wm_get_author, wm_set_author},
    {"copyright", wm_get_copyright, wm_set_copyright},
    {"description", wm_get_description, wm_set_description},
    {"genre", wm_get_genre, wm_set_genre},
    {"year", wm_get_year, wm_set_year},
};
