// Places in the source and build trees for tests, benchmarks and fuzz targets, found when the
// program runs instead of compiled in: an object that carries no path of its clone is the same in
// every clone, so the compiler cache hands a clone in another folder what an earlier one compiled.
// cmake/QvuTreePaths.cmake turns a definition such as QVU_SOURCE_DIR="/clone" into
// ::qvutree::Path("@src@"): "@bin@" stands for the build tree, the nearest folder above the
// program that holds a CMakeCache.txt, and "@src@" for the source tree that cache names.
#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace qvutree {

struct Trees {
    std::string bin, src;
};

inline Trees FindTrees() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    Trees trees;
    if (n > 0) {
        std::string dir(self, static_cast<size_t>(n));
        for (auto slash = dir.rfind('/'); slash != std::string::npos && slash > 0; slash = dir.rfind('/')) {
            dir.resize(slash);
            std::ifstream cache(dir + "/CMakeCache.txt");
            if (!cache) continue;
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            for (std::string line; std::getline(cache, line);) {
                if (line.compare(0, key.size(), key) == 0) trees = {dir, line.substr(key.size())};
            }
            break;
        }
    }
    if (trees.src.empty()) {
        std::fprintf(stderr, "qvutree: no build tree above %s\n", n > 0 ? std::string(self, static_cast<size_t>(n)).c_str() : "?");
        std::abort();
    }
    return trees;
}

// The name with its tree marks replaced; the text lives as long as the program.
inline const char* Path(const char* marked) {
    static const Trees trees = FindTrees();
    static std::mutex mutex;
    static auto* names = new std::map<std::string, std::string>;  // never freed: used until exit
    const std::lock_guard<std::mutex> lock(mutex);
    auto [it, added] = names->try_emplace(marked);
    if (added) {
        std::string& name = it->second;
        name = marked;
        for (const auto& [mark, dir] : {std::pair{"@bin@", &trees.bin}, std::pair{"@src@", &trees.src}}) {
            for (size_t at = name.find(mark); at != std::string::npos; at = name.find(mark, at + dir->size()))
                name.replace(at, 5, *dir);
        }
    }
    return it->second.c_str();
}

}  // namespace qvutree
