// The file-level attributes of an open file, as the reader's IWMHeaderInfo
// gives them.
#ifndef TESSRA_FFMPEG_HEADER_INFO_H
#define TESSRA_FFMPEG_HEADER_INFO_H

#include "read/media_file.h"

namespace ffrt {

// GetAttributeByName of `file` (null when no file is open:
// NS_E_INVALID_REQUEST): "Duration" as WMT_TYPE_QWORD, "Seekable" as
// WMT_TYPE_BOOL, texts as WMT_TYPE_STRING, by the two-call protocol (no
// value buffer: the length; a short one: ASF_E_BUFFERTOOSMALL and the
// length needed). Attributes of streams and absent ones: ASF_E_NOTFOUND.
HRESULT file_attribute(const media_file *file, WORD *stream, LPCWSTR name, WMT_ATTR_DATATYPE *type,
                       BYTE *value, WORD *length);

} // namespace ffrt

#endif
