// The samples the reader hands out (INSSBuffer). Each stream has a pool of
// them, all of one size: a sample given back with its last Release waits
// in the pool for the next frame, so reading allocates nothing per frame.
// A sample still held when its reader is closed keeps its memory until it
// is released.
//
// A video sample may be handed out before its picture is made: the pool's
// painter makes it when the sample's buffer is first asked for. Only the
// sample handed out last can be painted so; the reader paints a held one
// before it moves its stream on or closes it.
#ifndef TESSRA_FFMPEG_SAMPLE_BUFFER_H
#define TESSRA_FFMPEG_SAMPLE_BUFFER_H

#include "object.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ffrt {

class sample_buffer;

struct sample_pool {
    size_t capacity = 0;
    bool open = true;
    std::vector<sample_buffer *> idle;
    // Makes the picture of the sample handed out last into its memory.
    void (*paint)(void *context, BYTE *memory) = nullptr;
    void *paint_context = nullptr;
    sample_buffer *unpainted = nullptr; // that sample, while it waits
    ~sample_pool();
};

class sample_buffer final : public INSSBuffer, public object {
  public:
    sample_buffer(std::shared_ptr<sample_pool> pool, BYTE *memory);
    ~sample_buffer() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    WMRT_REFCOUNTED
    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override;
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE **data, DWORD *length) override;

    BYTE *memory() { return memory_; }
    void set_length(DWORD length) { length_ = length; }
    void reuse() { revive(); }
    // The picture is made when the buffer is first asked for.
    void paint_later();
    // Makes the picture now if it still waits.
    void paint_now();

  private:
    void on_last_release() override;

    std::shared_ptr<sample_pool> pool_;
    BYTE *memory_;
    DWORD length_ = 0;
    bool unpainted_ = false;
};

std::shared_ptr<sample_pool> make_sample_pool(size_t capacity);
// A sample of the pool's capacity, with one reference; null when memory
// runs out.
sample_buffer *take_sample(const std::shared_ptr<sample_pool> &pool);
// The pool's reader is gone: idle samples are freed, and held ones are
// freed at their release.
void release_pool_from_reader(sample_pool &pool);

} // namespace ffrt

#endif
