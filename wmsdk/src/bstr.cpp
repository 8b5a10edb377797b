/*
 * Builds and frees strings whose pointer lies just past a four-byte length, so bstr_free must step
 * back to the block's start.
 */
#include "wmsdk/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace wmsdk {

BSTR bstr_alloc(const OLECHAR *text) {
    if (!text)
        return nullptr;
    size_t units = 0;
    while (text[units])
        units++;
    // Keeps prefix, text and terminator together within 32 bits.
    if (units > (UINT32_MAX - sizeof(uint32_t)) / 2 - 1)
        return nullptr;
    auto *block = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) + (units + 1) * 2));
    if (!block)
        return nullptr;
    // Counts bytes without the terminator: three units store 6 in a 12-byte block.
    block[0] = static_cast<uint32_t>(units * 2);
    BSTR result = reinterpret_cast<BSTR>(block + 1);
    std::memcpy(result, text, (units + 1) * 2);
    return result;
}

void bstr_free(BSTR text) {
    if (text)
        std::free(reinterpret_cast<uint32_t *>(text) - 1);
}

} // namespace wmsdk
