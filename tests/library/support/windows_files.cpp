#include "windows_files.h"

#include <dirent.h>

#include <algorithm>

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

std::vector<std::string> media_files_in(const std::string &dir) {
    std::vector<std::string> paths;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name[0] != '.' && name != "SOURCES.md")
                paths.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}
