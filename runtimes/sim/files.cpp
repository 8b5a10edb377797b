// The sim's file registry and header attributes.
#include "internal.h"

#include <cstring>

namespace sim {

using namespace detail;

// Adding a name again replaces its registry entry; whoever shares the old record keeps it. The
// returned reference lasts as long as the registry or another holder owns the record.
file &add_file(const std::string &name) {
    auto f = std::make_shared<file>();
    f->name = name;
    the_state().files[name] = f;
    return *f;
}

// The pointer is borrowed: removing or replacing the entry may destroy the file behind it.
file *find_file(const std::string &name) {
    auto &files = the_state().files;
    auto found = files.find(name);
    return found == files.end() ? nullptr : found->second.get();
}

bool file_exists(const std::string &name) {
    return find_file(name) != nullptr;
}

// Drops the registry's share alone, so a detector already set to this file goes on answering. An
// unknown name does nothing.
void remove_file(const std::string &name) {
    the_state().files.erase(name);
}

// Names come out sorted, since the registry is an ordered map.
std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (const auto &entry : the_state().files)
        names.push_back(entry.first);
    return names;
}

void set_attribute(file &f, const std::string &name, WMT_ATTR_DATATYPE type,
                   std::vector<BYTE> value, WORD stream) {
    // Removing first keeps one value per name and stream. A replaced attribute moves to the end of
    // the list.
    remove_attribute(f, name, stream);
    attribute a;
    a.stream = stream;
    a.name = name;
    a.type = type;
    a.value = std::move(value);
    f.attributes.push_back(std::move(a));
}

namespace {

// Copies the value in the machine's own byte order; a DWORD gives 4 bytes and a QWORD 8.
template <typename T> std::vector<BYTE> bytes_of(T value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

void set_qword_attribute(file &f, const std::string &name, QWORD value) {
    set_attribute(f, name, WMT_TYPE_QWORD, bytes_of(value));
}

void set_bool_attribute(file &f, const std::string &name, BOOL value) {
    set_attribute(f, name, WMT_TYPE_BOOL, bytes_of(value));
}

void set_dword_attribute(file &f, const std::string &name, DWORD value) {
    set_attribute(f, name, WMT_TYPE_DWORD, bytes_of(value));
}

void set_string_attribute(file &f, const std::string &name, const std::u16string &text) {
    // Room for the text and a zero terminator, two bytes per unit: "ab" takes 6 bytes, the last
    // two left at 0.
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    set_attribute(f, name, WMT_TYPE_STRING, std::move(bytes));
}

void set_string_attribute(file &f, const std::string &name, const std::string &utf8) {
    set_string_attribute(f, name, utf16_of(utf8));
}

void remove_attribute(file &f, const std::string &name, WORD stream) {
    auto &list = f.attributes;
    // erase returns the next element, so the iterator advances only when nothing was removed.
    for (auto it = list.begin(); it != list.end();) {
        if (it->name == name && it->stream == stream)
            it = list.erase(it);
        else
            ++it;
    }
}

// The result points into the file's list, and a later set or remove on that file can invalidate
// it.
const attribute *find_attribute(const file &f, const std::string &name, WORD stream) {
    for (const attribute &a : f.attributes)
        if (a.name == name && a.stream == stream)
            return &a;
    return nullptr;
}

} // namespace sim
