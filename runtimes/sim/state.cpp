// The sim's state, its log, failure injection and accounting.
#include "internal.h"

#include <cstdlib>
#include <sstream>

namespace sim::detail {

// Built on first use. reset_state assigns to this same object instead of replacing it, so a
// reference to the state itself stays valid across a reset, though what it contained is gone.
state &the_state() {
    static state instance;
    return instance;
}

namespace {

// The map keys are the very addresses to free. Clearing the map afterwards keeps the accounting
// from counting freed blocks.
void free_blocks(std::map<const void *, size_t> &blocks) {
    for (auto &entry : blocks)
        std::free(const_cast<void *>(entry.first));
    blocks.clear();
}

} // namespace

// Kept outside state, so that these addresses survive the assignment in reset_state that empties
// the rest.
std::set<const void *> &forgotten_heap_blocks() {
    static std::set<const void *> blocks;
    return blocks;
}

// The addresses must be noted before free_blocks clears the map. The blocks are freed by hand
// because the maps hold plain pointers: the assignment at the end would drop them without freeing
// the memory.
void reset_state() {
    state &s = the_state();
    for (auto &entry : s.heap_blocks)
        forgotten_heap_blocks().insert(entry.first);
    free_blocks(s.heap_blocks);
    free_blocks(s.co_task_blocks);
    // The key is the address of the text, which follows a 4-byte length prefix. The allocation
    // starts one uint32_t earlier, and that is the address free needs.
    for (auto &entry : s.bstrs)
        std::free(reinterpret_cast<uint32_t *>(const_cast<void *>(entry.first)) - 1);
    s.bstrs.clear();
    s = state{};
}

void counted::on_misuse(const char *call) {
    record_error(std::string(call) + " of a released " + kind_ +
                 (std::string(call) == "Release" ? " (below zero)" : ""));
}

void record_error(const std::string &text) {
    the_state().errors.push_back(text);
}

// Logs the call before it looks at the injections, so a call that is made to fail still appears in
// the log and uses up an ordinal. An empty result tells the caller to go on; a value is what it
// must return at once.
std::optional<HRESULT> enter(const counted *self, const std::string &name, const std::string &args,
                             bool injectable) {
    state &s = the_state();
    int ordinal = ++s.ordinals[name];
    s.log.push_back(call{name, ordinal, name + "(" + args + ")", injectable});
    // Only records the fault; the call still runs on through the injection rules.
    if (self && !self->alive())
        record_error("call of " + name + " on a released " + self->kind());
    if (!injectable)
        return std::nullopt;
    // The first matching rule in the order added wins. With fail(op, 2, A) followed by
    // fail_from(op, 1, B), calls 1, 2 and 3 give B, A and B. Rules are not used up, so they match
    // again once clear_log restarts the ordinals.
    for (const injection &rule : s.injections) {
        if (rule.name != name)
            continue;
        if (rule.ordinal == ordinal || (rule.from && ordinal >= rule.ordinal))
            return rule.result;
    }
    return std::nullopt;
}

std::optional<HRESULT> enter_query(const counted *self, const std::string &interface_name,
                                   REFIID iid, void **out) {
    // Cleared before the injection check, so that an injected failure also leaves the caller with
    // null.
    if (out)
        *out = nullptr;
    auto injected = enter(self, interface_name + "::QueryInterface(" + guid_name(iid) + ")", "");
    // The name carries the argument; the text need not repeat it.
    call &last = the_state().log.back();
    last.text = last.name;
    if (injected)
        return injected;
    // Tested after enter, so a call with a null out pointer is logged and counted too.
    if (!out)
        return E_POINTER;
    return std::nullopt;
}

} // namespace sim::detail

namespace sim {

using namespace detail;

void reset() {
    reset_state();
}

void fail(const std::string &operation, int ordinal, HRESULT result) {
    the_state().injections.push_back(injection{operation, ordinal, false, result});
}

void fail_from(const std::string &operation, int ordinal, HRESULT result) {
    the_state().injections.push_back(injection{operation, ordinal, true, result});
}

void clear_failures() {
    the_state().injections.clear();
}

const std::vector<call> &calls() {
    return the_state().log;
}

// Both go together: the next call of an operation is number 1 again, in the log as well as for the
// injection rules.
void clear_log() {
    the_state().log.clear();
    the_state().ordinals.clear();
}

int call_count(const std::string &operation) {
    int count = 0;
    for (const call &c : the_state().log)
        if (c.name == operation)
            count++;
    return count;
}

std::vector<std::string> call_texts(const std::string &operation) {
    std::vector<std::string> texts;
    for (const call &c : the_state().log)
        if (c.name == operation)
            texts.push_back(c.text);
    return texts;
}

std::vector<call> operations() {
    std::vector<call> result;
    for (const call &c : the_state().log)
        if (c.injectable)
            result.push_back(c);
    return result;
}

std::string log_text() {
    std::string text;
    for (const call &c : the_state().log)
        text += c.text + "\n";
    return text;
}

int live_objects() {
    int count = 0;
    // Released objects can still be in this list, so its size would not do as the count.
    for (const auto &object : the_state().objects)
        if (object->alive())
            count++;
    return count;
}

int live_heap_blocks() {
    return static_cast<int>(the_state().heap_blocks.size());
}

int live_co_task_blocks() {
    return static_cast<int>(the_state().co_task_blocks.size());
}

int live_bstrs() {
    return static_cast<int>(the_state().bstrs.size());
}

std::string leaks() {
    return leaks({});
}

// Only heap blocks are compared with kept, by exact address; live objects, CoTaskMem blocks and
// BSTRs are reported regardless.
std::string leaks(const std::vector<const void *> &kept) {
    const state &s = the_state();
    std::ostringstream text;
    for (const auto &object : s.objects)
        if (object->alive())
            text << object->kind() << " refs=" << object->refs() << "\n";
    for (const auto &block : s.heap_blocks) {
        bool is_kept = false;
        for (const void *k : kept)
            is_kept = is_kept || k == block.first;
        if (!is_kept)
            text << "heap block of " << block.second << " bytes\n";
    }
    for (const auto &block : s.co_task_blocks)
        text << "CoTaskMem block of " << block.second << " bytes\n";
    for (const auto &bstr : s.bstrs)
        text << "BSTR \"" << utf8(bstr.second) << "\"\n";
    return text.str();
}

const std::vector<std::string> &errors() {
    return the_state().errors;
}

void clear_errors() {
    the_state().errors.clear();
}

} // namespace sim
