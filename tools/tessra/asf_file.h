// A file read by position for the ASF library, through the C library's
// streams, so that every build of the command has it.
#ifndef TESSRA_TOOL_ASF_FILE_H
#define TESSRA_TOOL_ASF_FILE_H

#include <asf/header.h>

#include <cstdint>
#include <cstdio>

class asf_file {
  public:
    explicit asf_file(const char *path) : path_(path) {}
    ~asf_file();
    asf_file(const asf_file &) = delete;
    asf_file &operator=(const asf_file &) = delete;

    bool open();
    uint64_t size() const { return size_; }
    asf::read_function reader();

  private:
    const char *path_;
    std::FILE *file_ = nullptr;
    uint64_t size_ = 0;
};

#endif
