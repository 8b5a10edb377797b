/*
 * Initialises COM unless com_state shows it done, keeping S_OK apart from S_FALSE because wm_close
 * undoes only the first.
 */
#include "lifecycle/com.h"

#include "lifecycle/module_state.h"
#include "platform/platform.h"

int32_t com_ensure() {
    if (!library_attached)
        return 0;
    if (com_state != com_not_ours)
        return 1;
    HRESULT hr = CoInitialize(nullptr);
    if (hr == S_OK) {
        com_state = com_owned;
        return 1;
    }
    if (hr == S_FALSE) {
        com_state = com_external;
        return 1;
    }
    return 0;
}
