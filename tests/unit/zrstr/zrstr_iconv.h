// glibc iconv as the tests' reference converter (tests/support/iconv_converter.h).
#pragma once

#include "iconv_converter.h"

namespace zrstr_test {

using zr_test::Iconv;

}  // namespace zrstr_test
