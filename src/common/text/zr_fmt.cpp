/*
 * The printf engine of the dump writer (zr_fmt_vprintf, zr_fmt_printf).
 *
 * It knows a fixed set of conversions (c s p n % d i u o x X), the flags
 * "- + space # 0", width and precision (digits or "*"), the sizes "h" (16-bit),
 * none (32-bit) and "l", "ll", "L", "I64", "z", "Z" (64-bit), and one
 * extension: "%@k" hands one 64-bit argument to the handler registered for
 * the key character k (zr_fmt_ext_t). Any other conversion letter is copied
 * as it stands, "%" included.
 *
 * Output goes through Output_, which owns the one rule that matters: a
 * character is stored only while one byte stays free for the terminating
 * zero. When the next character would take that byte, the output either grows
 * (with a growth slot: the size doubles, first into a new block, later by
 * resizing it, and the block is published in the slot) or formatting ends.
 * So the text is always terminated and nothing is written outside the buffer
 * in use. Widths and precisions are clamped to kMaxField, so no field can
 * overflow a count or ask for an absurd block.
 *
 * Arguments are fetched with the types C's default promotions give them (int
 * for 32 bits and less, 64-bit integers for the 64-bit sizes, pointers as
 * pointers), so the engine reads exactly what a correct caller passed.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/text/zr_dump.h"

namespace {

// Largest width or precision honoured; bigger ones are cut to it.
constexpr int32_t kMaxField = 1 << 20;
// Size of the scratch buffer an extension handler writes into.
constexpr int kExtScratchSize = 56;

constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The text being formatted: the caller's buffer, or a grown block once the
// caller's buffer is full and a growth slot was given.
class Output_ {
  public:
    Output_(allocator_t* allocator, char* buf, int64_t size, char** grown)
        : allocator_(allocator), buf_(buf), data_(buf), size_(size), grown_(grown) {}

    bool stopped() const { return stopped_; }
    int64_t length() const { return length_; }

    void put(char c) {
        if (!make_room_(1))
            return;
        data_[length_++] = c;
    }

    void fill(char c, int64_t count) {
        for (int64_t i = 0; i < count && !stopped_; ++i)
            put(c);
    }

    // Writes as much of text as fits.
    void write(const char* text, int64_t count) {
        for (int64_t i = 0; i < count && !stopped_; ++i)
            put(text[i]);
    }

    // Writes text whole or, when it cannot be made to fit, not at all and
    // ends formatting.
    void write_whole(const char* text, int64_t count) {
        if (!make_room_(count))
            return;
        std::memcpy(data_ + length_, text, static_cast<size_t>(count));
        length_ += count;
    }

    void terminate() { data_[length_] = '\0'; }

  private:
    // True when count more characters fit before the terminator's byte.
    bool make_room_(int64_t count) {
        while (!stopped_ && count > size_ - 1 - length_) {
            if (!grow_())
                stopped_ = true;
        }
        return !stopped_;
    }

    bool grow_() {
        if (grown_ == nullptr || size_ > INT64_MAX / 2)
            return false;
        int64_t new_size = size_ * 2;
        char* block;
        if (data_ == buf_) {
            block = static_cast<char*>(
                allocator_ != nullptr
                    ? allocator_alloc_nothrow(allocator_, new_size, __FILE__, __LINE__)
                    : std::malloc(static_cast<size_t>(new_size)));
            if (block != nullptr)
                std::memcpy(block, data_, static_cast<size_t>(length_));
        } else {
            // A failed resize leaves the old block, with the text so far, in the slot.
            block = static_cast<char*>(
                allocator_ != nullptr
                    ? allocator_realloc_nothrow(allocator_, data_, new_size, __FILE__, __LINE__)
                    : std::realloc(data_, static_cast<size_t>(new_size)));
        }
        if (block == nullptr)
            return false;
        data_ = block;
        size_ = new_size;
        *grown_ = block;
        return true;
    }

    allocator_t* allocator_;
    char* buf_;
    char* data_;
    int64_t size_;
    char** grown_;
    int64_t length_ = 0;
    bool stopped_ = false;
};

// va_list is an array type on x86-64; holding it in a struct lets helpers
// take it by reference and advance the caller's position.
struct Args_ {
    va_list ap;
};

enum class Size_ { k16, k32, k64 };

struct Spec_ {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool alt = false;
    bool zero = false;
    int32_t width = -1;      // -1: none
    int32_t precision = -1;  // -1: none
    Size_ size = Size_::k32;
};

int32_t clamp_field_(int64_t value) {
    return static_cast<int32_t>(std::min<int64_t>(value, kMaxField));
}

int32_t parse_digits_(const char*& p) {
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min<int64_t>(value * 10 + (*p - '0'), kMaxField);
        ++p;
    }
    return static_cast<int32_t>(value);
}

// Flags, width, precision and size; p is left on the conversion character.
Spec_ parse_spec_(const char*& p, Args_& args) {
    Spec_ spec;
    for (;; ++p) {
        if (*p == '-')
            spec.left = true;
        else if (*p == '+')
            spec.plus = true;
        else if (*p == ' ')
            spec.blank = true;
        else if (*p == '#')
            spec.alt = true;
        else if (*p == '0')
            spec.zero = true;
        else
            break;
    }
    if (*p == '*') {
        int64_t width = va_arg(args.ap, int);
        if (width < 0) {
            spec.left = true;
            width = -width;
        }
        spec.width = clamp_field_(width);
        ++p;
    } else if (*p >= '0' && *p <= '9') {
        spec.width = parse_digits_(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            spec.precision = clamp_field_(std::max(va_arg(args.ap, int), 0));
            ++p;
        } else {
            spec.precision = parse_digits_(p);  // no digits: 0
        }
    }
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        spec.size = Size_::k64;
        p += 3;
    } else if (*p == 'l') {
        spec.size = Size_::k64;
        p += p[1] == 'l' ? 2 : 1;
    } else if (*p == 'L' || *p == 'z' || *p == 'Z') {
        spec.size = Size_::k64;
        ++p;
    } else if (*p == 'h') {
        spec.size = Size_::k16;
        ++p;
    }
    return spec;
}

// Lays out one number: [blanks] sign prefix [zeros|blanks] precision-zeros digits [blanks].
void put_number_(Output_& out, const Spec_& spec, uint64_t magnitude, bool negative, bool is_signed,
                 unsigned base, bool upper) {
    const char* digit_set = upper ? kUpperDigits : kLowerDigits;
    char digits[24];  // 22 octal digits for 64 bits
    int count = 0;
    do {
        digits[count++] = digit_set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);

    char sign = '\0';
    if (is_signed) {
        if (negative)
            sign = '-';
        else if (spec.plus)
            sign = '+';
        else if (spec.blank)
            sign = ' ';
    }
    const char* prefix = "";
    if (spec.alt && base == 8)
        prefix = "0";
    if (spec.alt && base == 16)
        prefix = upper ? "0X" : "0x";
    const int64_t prefix_len = static_cast<int64_t>(std::strlen(prefix));
    const int64_t zeros = std::max<int64_t>(spec.precision - count, 0);
    const int64_t used = (sign != '\0' ? 1 : 0) + prefix_len + zeros + count;
    const int64_t pad = std::max<int64_t>(spec.width - used, 0);
    const bool zero_fill = spec.zero && !spec.left;

    if (!spec.left && !zero_fill)
        out.fill(' ', pad);
    if (sign != '\0')
        out.put(sign);
    out.write(prefix, prefix_len);
    if (zero_fill)
        out.fill('0', pad);
    out.fill('0', zeros);
    while (count > 0 && !out.stopped())
        out.put(digits[--count]);
    if (spec.left)
        out.fill(' ', pad);
}

void put_signed_(Output_& out, const Spec_& spec, Args_& args) {
    int64_t value;
    switch (spec.size) {
        case Size_::k16:
            value = static_cast<int16_t>(va_arg(args.ap, int));
            break;
        case Size_::k64:
            value = va_arg(args.ap, int64_t);
            break;
        default:
            value = va_arg(args.ap, int);
            break;
    }
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    put_number_(out, spec, magnitude, negative, true, 10, false);
}

void put_unsigned_(Output_& out, const Spec_& spec, Args_& args, unsigned base, bool upper) {
    uint64_t value;
    switch (spec.size) {
        case Size_::k16:
            value = static_cast<uint16_t>(va_arg(args.ap, int));
            break;
        case Size_::k64:
            value = va_arg(args.ap, uint64_t);
            break;
        default:
            value = va_arg(args.ap, unsigned);
            break;
    }
    put_number_(out, spec, value, false, false, base, upper);
}

// Text in a field of the given width: blank fill on the left, or on the right
// when left-justified.
void put_field_(Output_& out, const Spec_& spec, const char* text, int64_t length) {
    const int64_t pad = std::max<int64_t>(spec.width - length, 0);
    if (!spec.left)
        out.fill(' ', pad);
    out.write(text, length);
    if (spec.left)
        out.fill(' ', pad);
}

void put_string_(Output_& out, const Spec_& spec, Args_& args) {
    const char* text = va_arg(args.ap, const char*);
    if (text == nullptr)
        text = "<NULL>";
    // With a precision the text need not be terminated within it.
    const size_t length =
        spec.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(spec.precision));
    put_field_(out, spec, text, static_cast<int64_t>(length));
}

void store_count_(const Output_& out, const Spec_& spec, Args_& args) {
    // The store matches the size the caller named, never wider than its variable.
    switch (spec.size) {
        case Size_::k16:
            if (auto* target = va_arg(args.ap, int16_t*))
                *target = static_cast<int16_t>(out.length());
            break;
        case Size_::k64:
            if (auto* target = va_arg(args.ap, int64_t*))
                *target = out.length();
            break;
        default:
            if (auto* target = va_arg(args.ap, int32_t*))
                *target = static_cast<int32_t>(out.length());
            break;
    }
}

const zr_fmt_ext_t* find_extension_(uint32_t count, const zr_fmt_ext_t* table, char key) {
    if (table == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].key == key)
            return &table[i];
    }
    return nullptr;
}

// "%@k": the handler's text, whole or not at all.
void put_extension_(Output_& out, const zr_fmt_ext_t& ext, Args_& args) {
    const uint64_t value = va_arg(args.ap, uint64_t);
    const zr_fmt_ext_fn handler = ext.selector != 0 ? ext.handler_a : ext.handler_b;
    if (handler == nullptr)
        return;
    char scratch[kExtScratchSize];
    const int written = std::clamp(handler(scratch, value), 0, kExtScratchSize);
    out.write_whole(scratch, written);
}

}  // namespace

extern "C" int64_t zr_fmt_vprintf(uint32_t ext_count, const zr_fmt_ext_t* ext,
                                  allocator_t* allocator, char* buf, int64_t buf_size, char** grown,
                                  const char* format, va_list ap) {
    if (grown != nullptr)
        *grown = nullptr;
    if (buf == nullptr || buf_size < 1)
        return 0;  // no room even for the terminator

    Output_ out(allocator, buf, buf_size, grown);
    Args_ args;
    va_copy(args.ap, ap);
    const char* p = format;
    while (*p != '\0' && !out.stopped()) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        ++p;
        Spec_ spec = parse_spec_(p, args);
        const char conversion = *p;
        if (conversion == '\0') {  // "%" at the very end: copied alone
            out.put('%');
            break;
        }
        ++p;
        switch (conversion) {
            case 'c': {
                const char c = static_cast<char>(va_arg(args.ap, int));
                put_field_(out, spec, &c, 1);
                break;
            }
            case 's':
                put_string_(out, spec, args);
                break;
            case 'p': {
                if (spec.width < 0) {
                    spec.width = 16;
                    spec.zero = true;
                }
                const auto address = reinterpret_cast<uintptr_t>(va_arg(args.ap, void*));
                put_number_(out, spec, address, false, false, 16, false);
                break;
            }
            case 'n':
                store_count_(out, spec, args);
                break;
            case '%':
                out.put('%');
                break;
            case 'd':
            case 'i':
                put_signed_(out, spec, args);
                break;
            case 'u':
                put_unsigned_(out, spec, args, 10, false);
                break;
            case 'o':
                put_unsigned_(out, spec, args, 8, false);
                break;
            case 'x':
                put_unsigned_(out, spec, args, 16, false);
                break;
            case 'X':
                put_unsigned_(out, spec, args, 16, true);
                break;
            case '@': {
                const char key = *p;
                if (key == '\0')
                    break;  // no key: nothing to write
                ++p;
                if (const zr_fmt_ext_t* entry = find_extension_(ext_count, ext, key)) {
                    put_extension_(out, *entry, args);
                } else {
                    out.put(key);
                }
                break;
            }
            default:
                out.put('%');
                out.put(conversion);
                break;
        }
    }
    va_end(args.ap);
    out.terminate();
    return out.length();
}

extern "C" int64_t zr_fmt_printf(uint32_t ext_count, const zr_fmt_ext_t* ext,
                                 allocator_t* allocator, char* buf, int64_t buf_size,
                                 const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int64_t length =
        zr_fmt_vprintf(ext_count, ext, allocator, buf, buf_size, nullptr, format, ap);
    va_end(ap);
    return length;
}
