#include "read/audio_payload_walk.h"

#include <asf/header.h>
#include <asf/media_objects.h>
#include <asf/packets.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>

#include <system_error>
#include <thread>
#include <vector>

namespace ffrt {
namespace {

// Bytes of packets read at a time into one buffer.
constexpr size_t chunk_bytes = 1 << 17;
// Threads at most, and buffers for each: the reads outrun the reassembly
// by two chunks a thread at most, so memory stays bounded.
constexpr int max_threads = 6;
constexpr int buffers_per_thread = 2;
// A file of fewer chunks than this a thread is walked on the caller's
// thread alone: starting threads would cost more than they save.
constexpr int64_t chunks_per_thread = 8;
// Yields before a thread sleeps until the chunk (or the buffer) it waits
// for is ready: a wait is mostly some tens of microseconds, less than a
// sleep and its wake-up cost.
constexpr int max_spins = 500;
// Payloads made room for at first: one for every 16 bytes of a chunk at
// most, whatever packet size a header claims (a chunk with more grows its
// list as it goes).
constexpr size_t min_payload_bytes = 16;

uint64_t le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// Bytes from the system directly rather than the heap: given back whole
// when freed, so that the walk's buffers, filled on other threads, leave
// nothing resident after it (the heap would keep them).
class page_buffer {
  public:
    page_buffer() = default;
    page_buffer(const page_buffer &) = delete;
    page_buffer &operator=(const page_buffer &) = delete;
    ~page_buffer() {
        if (data_)
            munmap(data_, size_);
    }
    // False when the system has no room.
    bool allocate(size_t size) {
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        data_ = static_cast<uint8_t *>(p);
        size_ = size;
        return true;
    }
    uint8_t *data() const { return data_; }

  private:
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// One chunk of packets, read and parsed: the stream's payloads (pointing
// into its bytes) in order, or unusual.
struct chunk {
    int64_t number = -1;           // which chunk it holds; -1: none
    std::atomic<int64_t> done{-1}; // which chunk it holds read
    bool unusual = false;
    asf::correction kind = asf::correction::unknown;
    page_buffer bytes; // room for a chunk's packets
    std::vector<asf::payload> payloads;
};

struct layout {
    const input_file *file = nullptr;
    int number = 0;
    uint64_t first = 0; // the first packet's offset
    uint64_t packets = 0;
    uint32_t packet_size = 0, min_packet_size = 0;
    size_t packets_per_chunk = 0;
    int64_t chunks = 0;
};

// Reads and parses chunk `c.number` into `c`.
void fill(const layout &l, chunk &c) {
    c.unusual = false;
    c.kind = asf::correction::unknown;
    c.payloads.clear();
    const uint64_t from = static_cast<uint64_t>(c.number) * l.packets_per_chunk;
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(l.packets - from, l.packets_per_chunk));
    const size_t bytes = count * l.packet_size;
    if (!c.bytes.data() && !c.bytes.allocate(l.packets_per_chunk * l.packet_size)) {
        c.unusual = true;
        return;
    }
    const int64_t at = static_cast<int64_t>(l.first + from * l.packet_size);
    for (size_t got = 0; got < bytes;) {
        int n = l.file->read_at(c.bytes.data() + got, static_cast<int>(bytes - got),
                                at + static_cast<int64_t>(got));
        if (n <= 0) {
            c.unusual = true;
            return;
        }
        got += static_cast<size_t>(n);
    }
    bool plain = true;
    auto take = [&](const asf::payload &p) {
        if (!plain)
            return;
        if (!asf::plain_payload(p))
            plain = false;
        else if (p.stream == l.number)
            c.payloads.push_back(p);
    };
    for (size_t i = 0; i < count && plain; i++) {
        const uint8_t *packet = c.bytes.data() + i * l.packet_size;
        asf::packet head;
        plain = asf::parse_packet(packet, l.packet_size, head, take) &&
                asf::plain_packet(packet, l.packet_size, head, l.packet_size, l.min_packet_size,
                                  c.kind) &&
                plain;
    }
    c.unusual = !plain;
}

// The chunks read ahead on threads of their own, handed to the caller in
// order.
class chunk_reader {
  public:
    // `threads` 0: every chunk read on the caller's thread, when asked.
    chunk_reader(const layout &l, int threads)
        : layout_(l), chunks_(static_cast<size_t>(std::max(threads, 1)) * buffers_per_thread),
          freed_(static_cast<size_t>(std::max(threads, 1))) {
        // Room made here, not on the threads: their heaps would keep it.
        // A few payloads a packet, bounded for headers that claim packets
        // of a few bytes.
        const size_t room = std::min(l.packets_per_chunk * 4, chunk_bytes / min_payload_bytes);
        for (chunk &c : chunks_)
            c.payloads.reserve(room);
        try {
            for (int t = 0; t < threads; t++)
                workers_.emplace_back([this, t, threads] { work(t, threads); });
        } catch (const std::system_error &) {
            stop(); // no thread to spare: all on the caller's
        }
    }
    ~chunk_reader() { stop(); }

    // Chunk `n`, once read; valid until release(n).
    chunk &get(int64_t n) {
        chunk &c = slot(n);
        if (workers_.empty()) {
            c.number = n;
            fill(layout_, c);
            return c;
        }
        // The caller has nothing else to do: a short spin spares it the
        // sleep and the wake-up, chunk after chunk.
        for (int spin = 0; spin < max_spins; spin++) {
            if (c.done.load(std::memory_order_acquire) == n)
                return c;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        filled_.wait(lock, [&] { return c.done.load(std::memory_order_acquire) == n; });
        waiting_ = false;
        return c;
    }
    void release(int64_t n) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            chunk &c = slot(n);
            c.done.store(-1, std::memory_order_relaxed);
            c.number = -1;
            released_ = n;
            released_seen_.store(n, std::memory_order_release);
        }
        // The thread whose next chunk takes the buffer.
        if (!workers_.empty())
            freed_[static_cast<size_t>(n + static_cast<int64_t>(chunks_.size())) % workers_.size()]
                .notify_one();
    }

  private:
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            stopping_seen_.store(true, std::memory_order_relaxed);
        }
        for (std::condition_variable &f : freed_)
            f.notify_all();
        for (std::thread &w : workers_)
            w.join();
        workers_.clear();
    }

    chunk &slot(int64_t n) { return chunks_[static_cast<size_t>(n) % chunks_.size()]; }

    // Thread `t` of `threads` reads chunks t, t + threads, ..., each when
    // its buffer is free.
    void work(int t, int threads) {
        for (int64_t n = t; n < layout_.chunks; n += threads) {
            chunk &c = slot(n);
            // Free once the chunk a round of buffers before it is released.
            const int64_t before = n - static_cast<int64_t>(chunks_.size());
            for (int spin = 0;
                 spin < max_spins && released_seen_.load(std::memory_order_acquire) < before &&
                 !stopping_seen_.load(std::memory_order_relaxed);
                 spin++)
                std::this_thread::yield();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                freed_[static_cast<size_t>(t)].wait(
                    lock, [&] { return stopping_ || released_ >= before; });
                if (stopping_)
                    return;
                c.number = n;
            }
            fill(layout_, c);
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                c.done.store(n, std::memory_order_release);
                wake = waiting_;
            }
            if (wake)
                filled_.notify_one();
        }
    }

    const layout layout_;
    std::vector<chunk> chunks_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable filled_;             // the caller waits on it
    std::vector<std::condition_variable> freed_; // each thread on its own
    int64_t released_ = -1;
    std::atomic<int64_t> released_seen_{-1}; // released_, read without the lock
    bool stopping_ = false;
    std::atomic<bool> stopping_seen_{false}; // stopping_, read without the lock
    bool waiting_ = false;                   // the caller waits on filled_
};

} // namespace

audio_walk walk_audio_objects(const input_file &file, int number, int threads,
                              const audio_object_visit &visit) {
    const int64_t file_size = file.size();
    if (file_size <= 0)
        return audio_walk::unusual;
    asf::read_function read = [&](uint64_t offset, void *into, size_t bytes) -> long long {
        int part = static_cast<int>(std::min<size_t>(bytes, chunk_bytes));
        return file.read_at(static_cast<uint8_t *>(into), part, static_cast<int64_t>(offset));
    };
    asf::header h;
    asf::read_header(read, static_cast<uint64_t>(file_size), h);
    uint8_t data_head[asf::data_object_head];
    if (h.status != asf::header_status::ok ||
        read(h.header_size, data_head, sizeof data_head) !=
            static_cast<long long>(sizeof data_head) ||
        !asf::plain_stream(h, number, le64(data_head + 16), static_cast<uint64_t>(file_size)))
        return audio_walk::unusual;

    layout l;
    l.file = &file;
    l.number = number;
    l.first = h.header_size + asf::data_object_head;
    l.packets = h.data_object_packets;
    l.packet_size = h.packet_size;
    l.min_packet_size = h.min_packet_size;
    l.packets_per_chunk = std::max<size_t>(1, chunk_bytes / h.packet_size);
    l.chunks = static_cast<int64_t>((l.packets + l.packets_per_chunk - 1) / l.packets_per_chunk);
    // Threads that read while the caller's reassembles; none for a short
    // file, or when the caller's is the only one.
    const int64_t useful = l.chunks / chunks_per_thread;
    const int workers = static_cast<int>(std::max<int64_t>(
        0, std::min<int64_t>({int64_t{threads} - 1, int64_t{max_threads}, useful})));
    chunk_reader chunks(l, workers);

    asf::media_objects objects(number, h.preroll);
    asf::correction kind = asf::correction::unknown;
    for (int64_t n = 0; n < l.chunks; n++) {
        chunk &c = chunks.get(n);
        if (c.unusual || (kind != asf::correction::unknown && c.kind != kind))
            return audio_walk::unusual;
        kind = c.kind;
        for (const asf::payload &p : c.payloads) {
            if (!objects.take(p))
                return audio_walk::unusual;
            if (objects.ready() && !visit(objects.time(), objects.data(), objects.size()))
                return audio_walk::stopped;
        }
        chunks.release(n);
    }
    return objects.open() ? audio_walk::unusual : audio_walk::done;
}

} // namespace ffrt
