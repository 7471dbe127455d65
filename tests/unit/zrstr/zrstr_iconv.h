// glibc iconv as the tests' reference converter.
#pragma once

#include <iconv.h>

#include "zrstr_test_util.h"

namespace zrstr_test {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; false when iconv refuses it. *consumed gets the
    // input bytes it took.
    bool convert(const Bytes& in, Bytes* out, size_t* consumed = nullptr) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out->assign(in.size() * 4 + 16, 0);
        char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        size_t src_left = in.size();
        char* dst = reinterpret_cast<char*>(out->data());
        size_t dst_left = out->size();
        const size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
        out->resize(out->size() - dst_left);
        if (consumed != nullptr)
            *consumed = in.size() - src_left;
        return rc != static_cast<size_t>(-1);
    }

  private:
    iconv_t cd_;
};

}  // namespace zrstr_test
