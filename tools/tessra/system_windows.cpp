/*
 * Does the same services as the POSIX source through the Win32 ANSI calls and the C runtime. Error
 * texts take two ways: open_error gives fixed words for the common failures to open a file and
 * hands the rest to last_system_error, which asks the system. Both read GetLastError, so they must
 * run straight after the call that failed. The console handler sets a flag that interrupted reads,
 * and nothing here resets it.
 */
#include "system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool stdout_is_terminal() {
    return _isatty(_fileno(stdout)) != 0;
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Both edges of the window are included, hence the 1: Left 0 and Right 119 make 120 columns.
    // The call fails when standard error is not a console, which gives 0.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 0;
}

namespace {

// The words the command uses on every system for the commonest failures.
std::string open_error() {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME)
        return "No such file or directory";
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
        return "Permission denied";
    // No system call has run since GetLastError above, so the same code is still there to be
    // explained.
    return last_system_error();
}

} // namespace

std::string unreadable_reason(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return open_error();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "is a directory";
    // Sharing for writing lets this open succeed while another program has the file open to write.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return open_error();
    CloseHandle(file);
    return "";
}

uint64_t file_size(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    // The high half is widened before the shift, since a DWORD has only 32 bits: high 1 and low 0
    // give 4294967296.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool path_exists(const char *path, bool &is_directory) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

void binary_standard_output() {
    // In text mode the runtime would write every "\n" byte as "\r\n" and so damage binary data.
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

volatile LONG interrupt_seen = 0;

// Windows runs this on a thread of its own, so the flag is set and read with interlocked calls.
// Returning FALSE passes other events, such as the closing of the console, to the next handler.
BOOL WINAPI note_interrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&interrupt_seen, 1);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void catch_interrupts() {
    SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool interrupted() {
    // Swapping 0 for 0 never changes the flag; it serves as an atomic read.
    return InterlockedCompareExchange(&interrupt_seen, 0, 0) != 0;
}

std::string last_system_error() {
    char *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
    // which explains the cast. The buffer must go back through LocalFree, after the copy is made.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "unknown error";
    LocalFree(text);
    // System messages end in a full stop and a line break; without them the text fits into a line
    // of the command's own.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

bool ensure_directory(const char *path, std::string &error) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        error = "not a directory";
        return false;
    }
    if (CreateDirectoryA(path, nullptr))
        return true;
    error = last_system_error();
    return false;
}

namespace {

// Access 0 asks for the file's attributes only, not its data, and FILE_FLAG_BACKUP_SEMANTICS is
// what lets a directory be opened too.
bool file_identity(const char *path, BY_HANDLE_FILE_INFORMATION &info) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

} // namespace

bool same_file(const char *first, const char *second) {
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return file_identity(first, a) && file_identity(second, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

std::string unwritable_reason(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // CREATE_NEW succeeds only if no file was there, so the one deleted is the one just made. The
    // handle is closed first because it shares nothing, and the deletion would fail while it is
    // open.
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        DeleteFileA(path);
        return "";
    }
    if (GetLastError() == ERROR_FILE_EXISTS)
        file =
            CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return open_error();
    CloseHandle(file);
    return "";
}

// The open shares nothing, so the failed writer must have closed its handle first; otherwise the
// answer is the sharing violation, worded "Permission denied".
std::string write_failure_reason(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return open_error();
    std::string reason;
    LARGE_INTEGER size{}, none{};
    if (GetFileSizeEx(file, &size) && SetFilePointerEx(file, none, nullptr, FILE_END)) {
        static const char zeros[65536] = {};
        for (int block = 0; block < 64 && reason.empty(); block++) {
            DWORD written = 0;
            if (!WriteFile(file, zeros, sizeof zeros, &written, nullptr))
                reason = last_system_error();
        }
        // Size was taken before the zeros were appended, so this cuts them off again. An earlier
        // write error is kept in preference to one from here.
        if (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
            if (reason.empty())
                reason = last_system_error();
    }
    CloseHandle(file);
    return reason;
}

void prepare_process() {}

void remove_file(const char *path) {
    DeleteFileA(path);
}

std::string ansi_to_utf8(const char *text) {
    // Goes by way of UTF-16, asking each time for the length first. The length -1 counts the
    // terminator: one accented letter in code page 1252 needs 2 units, then 3 bytes of UTF-8. The
    // string built at the end stops at that terminator.
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0)
        return std::string();
    std::vector<wchar_t> wide(units);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::vector<char> utf8(bytes);
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), bytes, nullptr, nullptr);
    return std::string(utf8.data());
}
