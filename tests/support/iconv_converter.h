// glibc iconv as the oracle of the character-set tests and the baseline of
// their benchmarks: one conversion descriptor, reset before each whole-input
// conversion.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <vector>

namespace zr_test {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in into out (out_size bytes); false when iconv refuses
    // the input or the output is too small. *written gets the bytes written,
    // *consumed the input bytes taken.
    bool convert_into(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_size, size_t* written,
                      size_t* consumed = nullptr) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
        size_t src_left = in_len;
        char* dst = reinterpret_cast<char*>(out);
        size_t dst_left = out_size;
        size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
        // A stateful target writes its closing shift on the flush call.
        if (rc != static_cast<size_t>(-1)) rc = iconv(cd_, nullptr, nullptr, &dst, &dst_left);
        *written = out_size - dst_left;
        if (consumed != nullptr) *consumed = in_len - src_left;
        return rc != static_cast<size_t>(-1);
    }

    // The same into *out, sized to what was written.
    bool convert(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, size_t* consumed = nullptr) {
        out->assign(in.size() * 4 + 16, 0);
        size_t written = 0;
        const bool ok = convert_into(in.data(), in.size(), out->data(), out->size(), &written, consumed);
        out->resize(written);
        return ok;
    }

private:
    iconv_t cd_;
};

}  // namespace zr_test
