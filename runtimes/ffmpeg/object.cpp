/*
 * Counts live objects atomically from the base class's constructor and destructor.
 */
#include "object.h"

#include <atomic>

namespace ffrt {
namespace {

std::atomic<long> live{0};

} // namespace

object::object() {
    live++;
}

object::~object() {
    live--;
}

long live_objects() {
    return live.load();
}

} // namespace ffrt
