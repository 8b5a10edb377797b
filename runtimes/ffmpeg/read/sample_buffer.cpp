/*
 * Lends fixed-size buffers and takes them back for reuse, with the picture optionally made late.
 * take_sample pops an idle sample or allocates one, and its last release puts it back in the pool
 * or frees it. Each sample shares ownership of its pool while the pool lists idle samples by plain
 * pointer, so release_pool_from_reader must empty that list or the two keep each other alive.
 */
#include "read/sample_buffer.h"

#include "ffmpeg.h"

#include <cstring>
#include <new>

namespace ffrt {
sample_pool::~sample_pool() {
    for (sample_buffer *sample : idle)
        delete sample;
}

sample_buffer::sample_buffer(std::shared_ptr<sample_pool> pool, BYTE *memory)
    : pool_(std::move(pool)), memory_(memory) {}

sample_buffer::~sample_buffer() {
    av_free(memory_);
}

HRESULT STDMETHODCALLTYPE sample_buffer::QueryInterface(REFIID iid, void **out) {
    return wmrt::query_table(*this, iid, out,
                             {{IID_IUnknown, static_cast<INSSBuffer *>(this)},
                              {IID_INSSBuffer, static_cast<INSSBuffer *>(this)}});
}

HRESULT STDMETHODCALLTYPE sample_buffer::SetLength(DWORD length) {
    if (length > pool_->capacity)
        return E_INVALIDARG;
    length_ = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE sample_buffer::GetBufferAndLength(BYTE **data, DWORD *length) {
    if (!data || !length)
        return E_POINTER;
    // Comes after the null checks, so a refused call leaves the picture waiting.
    paint_now();
    *data = memory_;
    *length = length_;
    return S_OK;
}

void sample_buffer::paint_later() {
    // A sample handed out before and still waiting can no longer be
    // painted: its stream has moved on (it is painted black).
    unpainted_ = true;
    pool_->unpainted = this;
}

void sample_buffer::paint_now() {
    if (!unpainted_)
        return;
    unpainted_ = false;
    // If A and then B were set to paint later, the pool points to B: asking for A blacks out its
    // length_ bytes and leaves B waiting.
    bool last = pool_->unpainted == this;
    if (last)
        pool_->unpainted = nullptr;
    if (last && pool_->open && pool_->paint)
        pool_->paint(pool_->paint_context, memory_);
    else
        std::memset(memory_, 0, length_); // its reader is gone
}

void sample_buffer::on_last_release() {
    unpainted_ = false;
    // Otherwise the pool could keep pointing to a deleted sample.
    if (pool_->unpainted == this)
        pool_->unpainted = nullptr;
    // Staying within the reserved room means push_back never allocates here; with room for 4, a
    // fifth sample is deleted.
    if (pool_->open && pool_->idle.size() < pool_->idle.capacity()) {
        pool_->idle.push_back(this);
        return;
    }
    delete this;
}

std::shared_ptr<sample_pool> make_sample_pool(size_t capacity) {
    auto pool = std::make_shared<sample_pool>();
    pool->capacity = capacity;
    pool->idle.reserve(4);
    return pool;
}

sample_buffer *take_sample(const std::shared_ptr<sample_pool> &pool) {
    if (!pool->idle.empty()) {
        sample_buffer *sample = pool->idle.back();
        pool->idle.pop_back();
        // The length from its last use remains until it is set again.
        sample->reuse();
        return sample;
    }
    // Not cleared: a sample's memory is written (painted, filled with audio
    // or made black) before it is handed out or looked at.
    auto *memory = static_cast<BYTE *>(av_malloc(pool->capacity));
    if (!memory)
        return nullptr;
    auto *sample = new (std::nothrow) sample_buffer(pool, memory);
    if (!sample)
        av_free(memory);
    return sample;
}

void release_pool_from_reader(sample_pool &pool) {
    // From here on, a held sample's last release deletes it.
    pool.open = false;
    pool.unpainted = nullptr;
    pool.paint = nullptr;
    for (sample_buffer *sample : pool.idle)
        delete sample;
    pool.idle.clear();
}

} // namespace ffrt
