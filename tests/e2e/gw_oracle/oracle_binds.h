// Bind values as the Zorvan server sends them: zrmsg_struct3 entries whose
// type word is (Zorvan type << 8) | kind and whose bytes are the datatype
// library's formats (number_t, zr_date_t, zr_timestamp_t, the intervals,
// UTF-16 big-endian text).
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "datatype/datetime.h"
#include "datatype/interval.h"
#include "datatype/number.h"
#include "datatype/number_text.h"
#include "datatype/timestamp.h"
#include "zrmsg/zrmsg.h"

namespace zr_test {

using Bytes = std::vector<uint8_t>;

enum ZrType : int32_t {
    kNumber = 1, kChar = 2, kVarchar = 3, kRaw = 4, kDate = 5, kTimestamp = 7, kYearToMonth = 8,
    kDayToSecond = 9, kLong = 10, kLongRaw = 11, kBlob = 12, kClob = 13, kNchar = 18, kNvarchar = 19,
};

enum BindKind : uint8_t { kIn = 0, kOut = 2, kInOut = 4, kDeferred = 8 };

inline int32_t bind_word(int32_t type, uint8_t kind = kIn) { return (type << 8) | kind; }

// number_t of `text`: its length byte and the bytes it counts.
inline Bytes number_bytes(const std::string& text) {
    number_t n{};
    number_from_str_ctx(nullptr, &n, static_cast<int32_t>(text.size()), text.c_str());
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    return Bytes(p, p + 1 + n.len);
}

inline Bytes date_bytes(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    zr_date_t d{};
    zr_date_from_ymdhms(&d, year, month, day, hour, minute, second);
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    return Bytes(p, p + sizeof d);
}

inline Bytes timestamp_bytes(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                             int32_t nsec) {
    zr_timestamp_t t{};
    zr_timestamp_from_fields(&t, year, month, day, hour, minute, second, nsec);
    return Bytes(t.bytes, t.bytes + sizeof t.bytes);
}

inline Bytes year_to_month_bytes(const std::string& text) {
    zr_itv_ytm_t v{};
    zr_itv_ytm_from_str(&v, text.c_str(), static_cast<int32_t>(text.size()), ZR_ITV_YEAR_TO_MONTH, 9);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return Bytes(p, p + sizeof v);
}

inline Bytes day_to_second_bytes(const std::string& text) {
    zr_itv_dts_t v{};
    zr_itv_dts_from_str(&v, text.c_str(), static_cast<int32_t>(text.size()), ZR_ITV_DAY_TO_SECOND, 9, 9);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return Bytes(p, p + sizeof v);
}

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// UTF-16 big-endian code units of `text`.
inline Bytes utf16be(const std::u16string& text) {
    Bytes out;
    for (char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit >> 8));
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
    }
    return out;
}

// A request's bind values, row-major, with the bytes they point at.
class BindValues {
  public:
    BindValues() = default;
    // Moved only: a copy's entries would point at the original's bytes.
    BindValues(BindValues&&) = default;
    BindValues& operator=(BindValues&&) = default;
    BindValues(const BindValues&) = delete;
    BindValues& operator=(const BindValues&) = delete;

    BindValues& add(int32_t word, Bytes bytes) {
        storage_.push_back(std::move(bytes));
        zrmsg_struct3_t value{};
        value.f0 = word;
        value.f1.len = static_cast<int32_t>(storage_.back().size());
        value.f1.ptr = storage_.back().empty() ? nullptr : storage_.back().data();
        values_.push_back(value);
        return *this;
    }
    BindValues& in(int32_t type, Bytes bytes) { return add(bind_word(type), std::move(bytes)); }
    // An output parameter: its value is empty.
    BindValues& out(int32_t type) { return add(bind_word(type, kOut), {}); }
    // NULL of an input parameter: an empty value.
    BindValues& null(int32_t type) { return add(bind_word(type), {}); }

    int32_t count() const { return static_cast<int32_t>(values_.size()); }
    zrmsg_struct3_t* data() { return values_.empty() ? nullptr : values_.data(); }

  private:
    std::deque<Bytes> storage_;  // stable addresses as values are added
    std::vector<zrmsg_struct3_t> values_;
};

}  // namespace zr_test
