/*
 * Case conversion (slot 46) of the single-byte rows over a case rule of
 * three 256-entry tables (zrstr_sbcs_tables.h): every byte, ASCII included,
 * is looked up, so a row's whole rule lives in its generated tables.
 * Included only by the rows' source files, which instantiate it for their
 * rules.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrstr_case.h"
#include "zrstr_single_byte.h"
#include "zrstr_units.h"

namespace zrstr_internal {

template <const case_tables& Rule>
int32_t single_byte_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    switch (mode) {
        case kCaseLower:
            for (int32_t i = 0; i < len; ++i)
                str[i] = Rule.lower[str[i]];
            return 0;
        case kCaseUpper:
            for (int32_t i = 0; i < len; ++i)
                str[i] = Rule.upper[str[i]];
            return 0;
        case kCaseInitCap: {
            bool word_start = true;
            for (int32_t i = 0; i < len; ++i) {
                const uint8_t byte = str[i];
                if (Rule.word[byte] != 0) {
                    str[i] = word_start ? Rule.upper[byte] : Rule.lower[byte];
                    word_start = false;
                } else {
                    word_start = true;
                }
            }
            return 0;
        }
        case kCaseUpperNoSpace: {
            int32_t kept = 0;  // written here, never ahead of the read position
            for (int32_t i = 0; i < len; ++i) {
                if (!is_ascii_space(str[i]))
                    str[kept++] = Rule.upper[str[i]];
            }
            str[kept] = 0;
            return kept;
        }
        default:
            ZR_ASSERT(false);
            return 0;
    }
}

}  // namespace zrstr_internal
