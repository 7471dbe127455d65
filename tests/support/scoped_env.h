// Sets or unsets one environment variable for the life of the object and puts
// back what was there before. setenv is not thread-safe: use it only while
// the test runs no other threads.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace zr_test {

class ScopedEnv {
public:
    // `value` NULL unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace zr_test
