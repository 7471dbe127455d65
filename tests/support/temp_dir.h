// A fresh temporary directory for one test, and reading a whole file back.
//
// The directory is made with mkdtemp under GoogleTest's temporary folder (so
// TEST_TMPDIR moves it) and removed with everything in it when the object
// goes. A test that forks ("fast" death tests) shares the parent's directory;
// a re-executed child ("threadsafe") makes its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zr_test {

class TempDir {
public:
    // `stem` names the directory ("<stem>_XXXXXX"), so a leftover shows whose it was.
    explicit TempDir(std::string_view stem = "zrgw") {
        std::string pattern = testing::TempDir() + std::string(stem) + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // "<directory>/<rest>".
    std::string join(std::string_view rest) const { return path_ + "/" + std::string(rest); }

private:
    std::string path_;
};

// The whole file as bytes; "" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zr_test
