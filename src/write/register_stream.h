// Preparing a codec format's stream configuration for the new file's
// profile, and adding it with its final connection name.
#ifndef TESSRA_WRITE_REGISTER_STREAM_H
#define TESSRA_WRITE_REGISTER_STREAM_H

#include "lifecycle/wm_handle.h"
#include "platform/platform.h"

// Gives stream_config the number the profile will give its next stream,
// the names, the bit rate and media_type; does not add it. The first
// failing call's result, else the last call's; E_INVALIDARG when an
// argument is missing.
HRESULT register_stream(IWMStreamConfig *stream_config, IWMProfile *profile,
                        const WCHAR *stream_name, const WCHAR *connection_name, DWORD bitrate,
                        WM_MEDIA_TYPE *media_type);

// Adds the prepared configuration to the profile and names its connection
// "tessra" with the stream number, leaving the name in connection_field.
// Fails for a stream number above 127.
HRESULT add_registered_stream(IWMProfile *profile, IWMStreamConfig *stream_config,
                              WCHAR (&connection_field)[connection_units]);

#endif
