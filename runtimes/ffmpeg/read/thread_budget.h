// How many threads the reading of one video stream may use: the cores this
// process may run on (its CPU affinity, as taskset sets it), at most the
// number the environment variable TESSRA_THREADS gives. TESSRA_THREADS=1
// keeps a reader on the host's own thread: no decoding ahead and no
// conversion threads. Unset, 0 or not a number: no limit but the cores.
#ifndef TESSRA_FFMPEG_THREAD_BUDGET_H
#define TESSRA_FFMPEG_THREAD_BUDGET_H

namespace ffrt {

// At least 1; read again at each call, so a host may change the variable
// between the streams it opens.
int video_thread_budget();

// The libswscale threads a conversion of pictures `height` rows high may
// use beside the thread that decodes ahead (`budget` from
// video_thread_budget): at most 4, one for every 32 rows; 1 for none.
// Whether they pay is found while reading (read_ahead.h).
int conversion_threads(int budget, int height);

} // namespace ffrt

#endif
