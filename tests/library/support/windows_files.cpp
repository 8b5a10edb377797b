#include "windows_files.h"

std::string windows_media_dir() {
    // The copies kept beside the test media, found from this source file.
    std::string here = __FILE__;
    std::string dir = here.substr(0, here.find_last_of('/'));
    return dir + "/../../media/windows";
}

std::string github_media_dir() {
    // Other projects' test data, kept beside the repository (never copied
    // into it): the checkout's parent holds shared/media/github.
    std::string here = __FILE__;
    std::string dir = here.substr(0, here.find_last_of('/'));
    return dir + "/../../../../shared/media/github";
}
