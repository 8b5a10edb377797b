// Calling a function as a host with any stack alignment would: the
// arguments as 32-bit stack words, the stack pointer a chosen number of
// bytes below a 16-byte boundary at the call.
#ifndef TESSRA_WINE_ARITHMETIC_STACK_CALL_H
#define TESSRA_WINE_ARITHMETIC_STACK_CALL_H

#include <cstdint>
#include <cstring>
#include <initializer_list>

// Calls the cdecl `function` with `count` words, the stack pointer `offset`
// bytes (0, 4, 8 or 12) below a 16-byte boundary at the call. Gives back
// edx:eax, where a cdecl function leaves an integer result.
extern "C" uint64_t call_with_words(const void *function, const uint32_t *words, uint32_t count,
                                    uint32_t offset);

inline uint64_t call_at_offset(const void *function, uint32_t offset,
                               std::initializer_list<uint32_t> words) {
    return call_with_words(function, words.begin(), static_cast<uint32_t>(words.size()), offset);
}

inline uint32_t word_of(const void *pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// A double argument takes two words, the low one first.
inline uint32_t low_word(double value) {
    uint32_t words[2];
    std::memcpy(words, &value, sizeof words);
    return words[0];
}

inline uint32_t high_word(double value) {
    uint32_t words[2];
    std::memcpy(words, &value, sizeof words);
    return words[1];
}

#endif
