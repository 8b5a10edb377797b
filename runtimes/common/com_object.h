// COM plumbing shared by the runtimes: the reference count every object
// carries, the AddRef/Release pair each interface forwards to it, and
// QueryInterface answered from a table of the interfaces an object has.
#ifndef TESSRA_RUNTIMES_COMMON_COM_OBJECT_H
#define TESSRA_RUNTIMES_COMMON_COM_OBJECT_H

#include "wmsdk/wmsdk.h"

#include <atomic>
#include <initializer_list>

namespace wmrt {

// A reference count that starts at 1 (the creator's reference). What the
// last Release does is the object's own business: a real runtime deletes
// the object, the simulated one keeps a shell to catch late calls.
class ref_counted {
  public:
    ref_counted() = default;
    ref_counted(const ref_counted &) = delete;
    ref_counted &operator=(const ref_counted &) = delete;

    ULONG add_ref();
    ULONG release();
    LONG refs() const { return refs_.load(); }
    bool alive() const { return refs_.load() > 0; }

  protected:
    virtual ~ref_counted() = default;
    // A pooled object handed out again starts over with one reference.
    void revive() { refs_.store(1); }
    // Called once, when the count reaches 0.
    virtual void on_last_release() = 0;
    // An AddRef or Release (`call` names which) of an object whose count
    // is already 0; the count stays at 0.
    virtual void on_misuse(const char *call) { (void)call; }

  private:
    std::atomic<LONG> refs_{1};
};

// The IUnknown reference methods of an interface, forwarded to the count.
#define WMRT_REFCOUNTED                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                    \
        return add_ref();                                                                          \
    }                                                                                              \
    ULONG STDMETHODCALLTYPE Release() override {                                                   \
        return release();                                                                          \
    }

// One interface an object answers for, and the pointer it hands out for it.
struct interface_entry {
    const IID &iid;
    void *pointer;
};

// QueryInterface over a table: the pointer of the entry whose identifier
// matches, with a reference added; E_NOINTERFACE (and a null *out)
// otherwise; E_POINTER when out is null.
HRESULT query_table(ref_counted &self, REFIID iid, void **out,
                    std::initializer_list<interface_entry> table);

} // namespace wmrt

#endif
