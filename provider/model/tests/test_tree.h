/*
 * Makes a fresh directory, points QVU_SYSROOT at it while the object lives, and fills it with
 * files, directories and links that tests name by their system paths.
 */
#pragma once
// A temporary directory that stands in for the system root (QVU_SYSROOT) of one test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TestTree {
public:
    TestTree() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/qvu_model_tree_XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("QVU_SYSROOT", root_.c_str(), 1);
    }
    ~TestTree() {
        // The variable is removed, not put back to an earlier value, so two trees must not overlap
        // in time.
        unsetenv("QVU_SYSROOT");
        std::filesystem::remove_all(root_);
    }
    // A copy would delete the same directory a second time.
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& systemPath) const { return root_ + systemPath; }

    void File(const std::string& systemPath, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(Path(systemPath)).parent_path());
        std::ofstream(Path(systemPath), std::ios::binary) << content;
    }
    void Dir(const std::string& systemPath) const { std::filesystem::create_directories(Path(systemPath)); }
    // The target is stored as given; pass it through Path() if it must resolve inside the tree.
    void Link(const std::string& target, const std::string& systemPath) const {
        std::filesystem::create_directories(std::filesystem::path(Path(systemPath)).parent_path());
        std::filesystem::create_symlink(target, Path(systemPath));
    }

private:
    std::string root_;
};
