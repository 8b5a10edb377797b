// The base of every COM object this runtime hands out: the shared
// reference count, deletion at the last Release, and a process-wide count
// of live objects that tests read to see every reference given back.
#ifndef TESSRA_FFMPEG_OBJECT_H
#define TESSRA_FFMPEG_OBJECT_H

#include "com_object.h"

namespace ffrt {

class object : public wmrt::ref_counted {
  public:
    object();
    ~object() override;

  protected:
    void on_last_release() override { delete this; }
};

// Objects made and not yet deleted, in this process.
long live_objects();

} // namespace ffrt

#endif
