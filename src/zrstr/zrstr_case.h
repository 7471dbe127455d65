/*
 * The case modes of slot 46 and the part of them that every row shares: what
 * happens to an ASCII character.
 *
 * Mode 1 lowers and mode 2 raises ASCII letters; mode 3 raises the first
 * letter or digit of each run of them and lowers the rest; mode 4 raises
 * letters and drops ASCII white space. The rows feed their characters in text
 * order: ASCII ones to map(), the others to other_char(), which keeps the
 * word state of mode 3 right and tells the row whether its own table should
 * raise the character. Any other mode fails an assertion.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrstr_units.h"

namespace zrstr_internal {

enum case_mode : int32_t {
    kCaseLower = 1,
    kCaseUpper = 2,
    kCaseInitCap = 3,
    kCaseUpperNoSpace = 4,
};

class ascii_case_mapper {
public:
    static constexpr int32_t kDropped = -1;

    explicit ascii_case_mapper(int32_t mode) : mode_(mode) {
        if (mode < kCaseLower || mode > kCaseUpperNoSpace) ZR_ASSERT(false);
    }

    // Whether the text shrinks (mode 4): the row stores a NUL behind it and
    // returns the new length.
    bool compacts() const { return mode_ == kCaseUpperNoSpace; }

    // The ASCII character c as the mode leaves it, or kDropped.
    int32_t map(uint32_t c) {
        switch (mode_) {
        case kCaseLower:
            return static_cast<int32_t>(ascii_to_lower(c));
        case kCaseUpper:
            return static_cast<int32_t>(ascii_to_upper(c));
        case kCaseInitCap: {
            const bool alnum = is_ascii_alnum(c);
            if (alnum) c = word_start_ ? ascii_to_upper(c) : ascii_to_lower(c);
            word_start_ = !alnum;
            return static_cast<int32_t>(c);
        }
        default:
            return is_ascii_space(c) ? kDropped : static_cast<int32_t>(ascii_to_upper(c));
        }
    }

    // A character outside ASCII; in_word says whether it belongs to a word
    // (a letter the row can map) or separates words. Returns whether the
    // row should raise it (else lower it, where the row maps such characters).
    bool other_char(bool in_word) {
        const bool upper = mode_ == kCaseUpper || mode_ == kCaseUpperNoSpace ||
                           (mode_ == kCaseInitCap && word_start_);
        word_start_ = !in_word;
        return upper;
    }

private:
    int32_t mode_;
    bool word_start_ = true;
};

}  // namespace zrstr_internal
