// Fetching one decoded sample of a stream from the synchronous reader.
#ifndef TESSRA_READ_NEXT_SAMPLE_H
#define TESSRA_READ_NEXT_SAMPLE_H

#include "platform/platform.h"

// The next sample of `stream` and its time. On failure (the end of the
// stream included) *sample is null; a call that claims success without a
// sample counts as a failure. The caller releases the sample.
HRESULT next_sample(IWMSyncReader *reader, WORD stream, INSSBuffer **sample, QWORD *time);

#endif
