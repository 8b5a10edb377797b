/*
 * Keeps the reference count without a lock and answers QueryInterface from a table. Both count
 * changes retry a compare-and-swap that reloads the count on failure, so neither can move a count
 * that has reached 0.
 */
#include "com_object.h"

namespace wmrt {

ULONG ref_counted::add_ref() {
    LONG refs = refs_.load();
    do {
        if (refs <= 0) {
            on_misuse("AddRef");
            return 0;
        }
    } while (!refs_.compare_exchange_weak(refs, refs + 1));
    return static_cast<ULONG>(refs + 1);
}

ULONG ref_counted::release() {
    LONG refs = refs_.load();
    do {
        if (refs <= 0) {
            on_misuse("Release");
            return 0;
        }
    } while (!refs_.compare_exchange_weak(refs, refs - 1));
    // refs holds the count before the decrement, so among racing releases only the one that took
    // it from 1 to 0 gets here.
    if (refs == 1)
        on_last_release(); // may delete this
    return static_cast<ULONG>(refs - 1);
}

HRESULT query_table(ref_counted &self, REFIID iid, void **out,
                    std::initializer_list<interface_entry> table) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (const interface_entry &entry : table) {
        if (entry.iid == iid) {
            self.add_ref();
            *out = entry.pointer;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

} // namespace wmrt
