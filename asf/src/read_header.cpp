#include "asf/header.h"

#include <vector>

namespace asf {
namespace {

constexpr size_t first_bytes = 30; // the Header Object's head and fixed fields

// Reads `bytes` at `offset`, as far as the file holds them: the count read.
size_t read_all(const read_function &read, uint64_t offset, uint8_t *into, size_t bytes) {
    size_t got = 0;
    while (got < bytes) {
        long long n = read(offset + got, into + got, bytes - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

} // namespace

header_status read_header(const read_function &read, uint64_t file_size, header &out) {
    uint8_t start[first_bytes] = {};
    size_t got = read_all(read, 0, start, file_size < sizeof start ? file_size : sizeof start);
    if (!is_asf_start(start, got) || got < sizeof start)
        return parse_header(start, got, out, file_size);
    uint64_t declared = 0;
    for (int i = 7; i >= 0; i--)
        declared = declared << 8 | start[16 + i];
    // The header and the Data Object's head, within the file and the bound.
    uint64_t wanted = declared > max_header_bytes ? max_header_bytes : declared + data_object_head;
    if (wanted > file_size)
        wanted = file_size;
    if (wanted < sizeof start)
        wanted = sizeof start;
    std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
    std::copy(start, start + sizeof start, bytes.begin());
    size_t rest =
        read_all(read, sizeof start, bytes.data() + sizeof start, bytes.size() - sizeof start);
    bytes.resize(sizeof start + rest);
    return parse_header(bytes.data(), bytes.size(), out, file_size);
}

} // namespace asf
