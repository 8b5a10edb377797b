# What tessra should deliver for one video file on this runtime: the
# library's measurement and frame addressing applied to the runtime's own
# numbers. Input: the decoded frames' times in seconds, one a line (FFmpeg's
# view of the file, which the runtime's sample times were checked against).
#
#   awk -v rate=R -v stream_length=L -v duration=D -v reads=N -v seeks="I J ..." -f predict.awk NAME.pts
#
# rate and stream_length: the media detector's frame rate and video length; duration:
# the sample duration the reader reports. Output:
#   measure always-seek A count C frame-duration F
#   sequential J SET      (for J = 0 .. reads-1)
#   seek I SET            (for each index of seeks, read right after the seek)
# where SET lists the frame indices that may come ("3" or "3,4"), or "zero"
# for the all-zero frame past the end.
#
# The runtime's seek: after SetRange(t) the next video sample is the first
# frame whose span [time, time + duration) reaches past t, restamped to t
# when it began earlier; past the last frame's own time there is none.

function trunc(x) { return x < 0 ? -int(-x) : int(x) }
function round_half(x) { return x < 0 ? -int(-x + 0.5) : int(x + 0.5) }

# First frame reaching past t (100-ns units), or n when there is none.
function first_after(t,    k) {
    if (n == 0 || t > units[n - 1])
        return n
    for (k = 0; k < n; k++)
        if (units[k] + span > t)
            return k
    return n
}

function name_of(k) { return k >= n ? "zero" : k }

# The frames a read after SetRange(trunc(x)) may give: when x lies within
# rounding error of a whole number, the truncation may go either way.
function frames_after_truncated(x,    t, set, a, b) {
    t = int(x)
    set = name_of(first_after(t))
    if (x - t < 1e-6 && first_after(t - 1) != first_after(t))
        set = name_of(first_after(t - 1)) "," set
    if (t + 1 - x < 1e-6 && first_after(t + 1) != first_after(t))
        set = set "," name_of(first_after(t + 1))
    return set
}

BEGIN { n = 0 }

{ times[n] = $1 + 0; units[n] = round_half(times[n] * 1e7); n++ }

END {
    span = round_half(duration * 1e7)

    # Three samples from the start: the third one's time against the
    # detector's rate.
    always = 0
    frame_rate = rate
    if (n >= 3 && times[2] > 0) {
        estimate = 2 / times[2]
        if (rate == 0) {
            frame_rate = estimate
            always = 1
        } else if ((estimate - rate < 0 ? rate - estimate : estimate - rate) / estimate * 100 > 1) {
            always = 1
        }
    }
    video_duration = stream_length
    count = trunc(frame_rate * video_duration)
    if (!always) {
        # The end scan: from one second before the computed end, each
        # sample read is taken to be the next frame.
        whole = trunc(frame_rate)
        k = count > whole ? count - whole : 0
        t = round_half(k / frame_rate * 1e7)
        s = first_after(t)
        for (i = k; s < n; s++) {
            sample_time = units[s] < t ? t : units[s]
            if (i == 0) {
                count = 1
            } else {
                video_duration = ((sample_time / 1e7) / i) * (i + 1)
                # allowing one millisecond of the sample's time
                count = trunc((video_duration + 0.001 * ((i + 1) / i)) * frame_rate)
            }
            i++
        }
    }
    frame_duration = count ? video_duration / count : 0
    printf "measure always-seek %d count %d frame-duration %.9f\n", always, count, frame_duration

    for (j = 0; j < reads; j++) {
        if (always)
            set = frames_after_truncated(j * frame_duration * 1e7)
        else
            set = name_of(j)
        print "sequential", j, set
    }
    m = split(seeks, indices, " ")
    for (i = 1; i <= m; i++)
        print "seek", indices[i], frames_after_truncated(indices[i] * frame_duration * 1e7)
}
