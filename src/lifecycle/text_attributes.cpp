/*
 * Pairs each header name with a pointer to member, so a loop over the table can reach each text
 * field.
 */
#include "lifecycle/text_attributes.h"

const text_attribute text_attributes[text_attribute_count] = {
    {WTEXT("Title"), &wm_handle::title},         {WTEXT("Author"), &wm_handle::author},
    {WTEXT("Copyright"), &wm_handle::copyright}, {WTEXT("Description"), &wm_handle::description},
    {WTEXT("WM/Genre"), &wm_handle::genre},      {WTEXT("WM/Year"), &wm_handle::year},
};
