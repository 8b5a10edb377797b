#include "read/read_ahead.h"

#include "read/decoder_state.h"

#include "av_owned.h"
#include "read/bgr_converter.h"
#include "read/handover_trial.h"
#include "read/picture_copy.h"
#include "read/thread_budget.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace ffrt {
namespace {

// Frames decoded ahead, at most: one evens out a frame slower than the
// rest, and each holds a decoded picture.
constexpr int frames_ahead = 2;
// Frames read ahead and converted on one thread before the conversion's
// time is held against the reading's.
constexpr int frames_timed = 16;

using seconds = std::chrono::duration<double>;

seconds time_now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

// What next_time gave for one frame, and its picture decoded.
struct ahead_frame {
    int result = 0;
    int64_t time = 0;
    frame_ptr picture; // a copy of the decoder's picture, else a reference to it
    bool has_picture = false;
    seconds reading{0}; // how long it took to read and decode
};

} // namespace

struct read_ahead::state {
    std::unique_ptr<video_source> source;
    bgr_converter converter;
    size_t image_size = 0;
    int64_t period = 1;
    bool may_read_ahead = false;
    int conversion_threads = 1; // once the conversion is found to be the slower side

    // The host's thread only: the frames read ahead and converted on one
    // thread so far, and what the two took.
    int timed = 0;
    seconds reading{0};
    seconds converting{0};

    // The host's thread only: the frame next_time gave last.
    ahead_frame current;
    bool current_from_ahead = false; // else, when valid, still the source's
    bool current_valid = false;
    int64_t last_time = -1; // its time, -1 before the first
    // Pictures of frames read one after another since the last move
    // elsewhere: reading ahead starts at the second, so that a host that
    // seeks for every frame it reads does not wait for frames decoded in
    // vain.
    int read_on = 0;

    std::mutex mutex;
    std::condition_variable changed;
    // Under the mutex. The frames read ahead are slots [first, first +
    // count) of the ring; the thread reading ahead writes the slot after
    // them, outside the mutex, while busy.
    ahead_frame ring[frames_ahead];
    int first = 0;
    int count = 0;
    bool running = false; // the source is the reading thread's
    bool busy = false;    // it is in a call of the source
    bool reached_end = false;
    bool stopping = false;
    unsigned pauses = 0; // the times the source was taken back

    // The reading thread's: how it hands pictures over, and the buffers of
    // the copies.
    handover_trial handover;
    picture_pool copies;

    std::thread reader;
};

namespace {

using state = read_ahead::state;

void read_on(state &s) {
    std::unique_lock<std::mutex> lock(s.mutex);
    // The pace of the reading: from the start of one frame to the next's,
    // whichever thread holds it up, unless the source was taken back in
    // between. It measures the way the frame before was handed over.
    seconds last_start{0};
    bool last_handed_over = false;
    unsigned last_pauses = s.pauses;
    for (;;) {
        s.changed.wait(lock, [&] {
            return s.stopping || (s.running && !s.reached_end && s.count < frames_ahead);
        });
        if (s.stopping)
            return;
        ahead_frame &f = s.ring[(s.first + s.count) % frames_ahead];
        s.busy = true;
        bool in_pace = last_handed_over && last_pauses == s.pauses;
        last_pauses = s.pauses;
        lock.unlock();
        seconds start = time_now();
        if (in_pace)
            s.handover.took((start - last_start).count());
        last_start = start;
        f.result = s.source->next_time(&f.time);
        f.has_picture = false;
        const AVFrame *picture = f.result == 0 ? s.source->decoded() : nullptr;
        if (picture)
            f.has_picture = (s.handover.copies() && s.copies.copy(picture, f.picture.get())) ||
                            av_frame_ref(f.picture.get(), picture) == 0;
        f.reading = time_now() - start;
        last_handed_over = picture != nullptr;
        lock.lock();
        s.busy = false;
        s.count++;
        if (f.result < 0)
            s.reached_end = true;
        s.changed.notify_all();
    }
}

// Drops the first `frames` of the frames read ahead.
void drop_first(state &s, int frames) {
    for (int i = 0; i < frames; i++) {
        av_frame_unref(s.ring[s.first].picture.get());
        s.first = (s.first + 1) % frames_ahead;
        s.count--;
    }
}

// Takes the source back for the host's thread: the reading thread stops
// between two frames.
void pause_reading(state &s, std::unique_lock<std::mutex> &lock) {
    s.running = false;
    s.pauses++;
    s.changed.wait(lock, [&] { return !s.busy; });
}

// Pauses the reading and drops what it read ahead.
void stop_reading(state &s, std::unique_lock<std::mutex> &lock) {
    pause_reading(s, lock);
    drop_first(s, s.count);
    s.reached_end = false;
}

// Hands the source to the reading thread, started at the first call.
void start_reading(state &s) {
    if (!s.reader.joinable()) {
        try {
            s.reader = std::thread(read_on, std::ref(s));
        } catch (const std::exception &) {
            s.may_read_ahead = false; // no thread to be had: read on this one
            return;
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running = true;
    s.changed.notify_all();
}

void forget_current(state &s) {
    av_frame_unref(s.current.picture.get());
    s.current.has_picture = false;
    s.current_from_ahead = false;
    s.current_valid = false;
}

// Converts the picture of a frame read ahead. Converting on threads of
// its own pays where the conversion takes two fifths of the reading's time
// or more: with the host's own work on the frame (its copy above all), the
// host's thread then waits on it, not on the reading. The first frames,
// converted on this thread, tell which it is.
void convert_read_ahead(state &s, uint8_t *image) {
    const AVFrame *picture = s.current.has_picture ? s.current.picture.get() : nullptr;
    if (s.timed >= frames_timed || s.conversion_threads == 1) {
        s.converter.convert(picture, image);
        return;
    }
    seconds start = time_now();
    s.converter.convert(picture, image);
    s.converting += time_now() - start;
    s.reading += s.current.reading;
    if (++s.timed == frames_timed && 5 * s.converting.count() >= 2 * s.reading.count())
        s.converter =
            bgr_converter(s.converter.width(), s.converter.height(), s.conversion_threads);
}

// Whether a move to `time` makes the frame at `frame_time` the next: the
// source takes the frame whose slot is nearest; a time within half a frame
// period of a frame's, less a margin for the rounding of both to 100 ns,
// is that frame's.
bool lands_on(const state &s, int64_t frame_time, int64_t time) {
    int64_t distance = time > frame_time ? time - frame_time : frame_time - time;
    return 2 * distance <= s.period - 2;
}

} // namespace

read_ahead::read_ahead(std::unique_ptr<video_source> source, int budget)
    : state_(std::make_unique<state>()) {
    state &s = *state_;
    s.image_size = source->image_size();
    s.period = source->frame_period();
    s.converter = bgr_converter(source->width(), source->height());
    s.conversion_threads = budget > 1 ? conversion_threads(budget, source->height()) : 1;
    s.source = std::move(source);
    s.current.picture.reset(av_frame_alloc());
    bool frames = s.current.picture != nullptr;
    for (ahead_frame &f : s.ring) {
        f.picture.reset(av_frame_alloc());
        frames = frames && f.picture;
    }
    s.may_read_ahead = budget > 1 && frames && gives_pictures_it_leaves_alone(s.source->codec());
}

read_ahead::~read_ahead() {
    state &s = *state_;
    if (s.reader.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.stopping = true;
        }
        s.changed.notify_all();
        s.reader.join();
    }
}

size_t read_ahead::image_size() const {
    return state_->image_size;
}

int64_t read_ahead::frame_period() const {
    return state_->period;
}

int read_ahead::next_time(int64_t *time) {
    state &s = *state_;
    forget_current(s);
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.running) {
        s.changed.wait(lock, [&] { return s.count > 0; });
        ahead_frame &f = s.ring[s.first];
        int result = f.result;
        if (result == 0) {
            *time = f.time;
            s.last_time = f.time;
            av_frame_move_ref(s.current.picture.get(), f.picture.get());
            s.current.has_picture = f.has_picture;
            s.current.reading = f.reading;
            s.current_from_ahead = true;
            s.current_valid = true;
        }
        drop_first(s, 1);
        s.changed.notify_all();
        if (result < 0)
            stop_reading(s, lock); // the end: the source answers from now on
        return result;
    }
    lock.unlock();
    int result = s.source->next_time(time);
    s.current_valid = result == 0;
    if (result == 0)
        s.last_time = *time;
    return result;
}

void read_ahead::picture(uint8_t *image) {
    state &s = *state_;
    if (s.current_valid && !s.current_from_ahead) {
        // The source's picture, converted while the source is still this
        // thread's: the reading ahead starts after it.
        s.converter.convert(s.source->decoded(), image);
        if (s.may_read_ahead && ++s.read_on >= 2)
            start_reading(s);
    } else if (s.current_valid) {
        convert_read_ahead(s, image);
    } else {
        s.converter.convert(nullptr, image); // no frame given: black
    }
    forget_current(s);
}

void read_ahead::move(int64_t time) {
    state &s = *state_;
    forget_current(s);
    time = time < 0 ? 0 : time;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.running) {
            pause_reading(s, lock);
            // A frame read ahead that the move lands on: the ones before it
            // are passed over, as the source passes over frames on a short
            // move, and reading ahead goes on.
            for (int i = 0; i < s.count; i++) {
                const ahead_frame &f = s.ring[(s.first + i) % frames_ahead];
                if (f.result == 0 && lands_on(s, f.time, time)) {
                    drop_first(s, i);
                    s.running = true;
                    s.changed.notify_all();
                    return;
                }
            }
            stop_reading(s, lock);
            s.read_on = 0;
        }
    }
    if (s.last_time < 0 || !lands_on(s, s.last_time + s.period, time))
        s.read_on = 0; // not the next frame: the host may be seeking
    s.source->move(time);
}

} // namespace ffrt
