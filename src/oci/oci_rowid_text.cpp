/*
 * ROWID texts (oci_rowid_text.h).
 */
#include "oci_rowid_text.h"

#include <cstdint>

namespace oci {

namespace {

// A character's index is its six-bit value, from 0 for 'A' to 63 for '/'. digit_value_ encodes the
// same order by ranges, so the two must change together.
constexpr char kDigits_[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The fields of the text: table, file, block, item.
constexpr size_t kTableDigits_ = 6, kFileDigits_ = 3, kBlockDigits_ = 6, kItemDigits_ = 3;
// Six digits carry 36 bits and three carry 18, more than these limits, so text with valid
// characters can still hold a value out of range.
constexpr uint64_t kMaxOid_ = 0xFFFFFFFFu, kMaxBlock_ = 0xFFFFFFFFu, kMaxItem_ = 0xFFFFu;

void put_(std::string& out, uint64_t value, size_t digits) {
    // The highest digit goes first and leading zeros become 'A': 70 in three digits is 0, 1, 6,
    // written "ABG". Bits beyond the field's width are dropped.
    for (size_t i = digits; i-- > 0;) out.push_back(kDigits_[(value >> (6 * i)) & 63]);
}

int digit_value_(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Reads `digits` characters at `at`, each of the alphabet; false when the
// value is past `max`.
bool take_(std::string_view text, size_t& at, size_t digits, uint64_t max, uint64_t& value) {
    value = 0;
    // Neither length nor alphabet is checked here; rowid_text_read does both first, since a -1
    // would set every bit of the value.
    for (size_t i = 0; i < digits; ++i) value = (value << 6) | static_cast<uint64_t>(digit_value_(text[at++]));
    return value <= max;
}

// Reads decimal digits at `at` up to `max`.
bool number_(std::string_view text, size_t& at, uint64_t max, uint64_t& value) {
    const size_t start = at;
    value = 0;
    // Stopping at 11 digits keeps the value far from 64-bit overflow while still letting a number
    // past a 32-bit limit be seen as too large. Digits left over fail the literal expected next.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 11)
        value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    return at > start && value <= max;
}

bool literal_(std::string_view text, size_t& at, std::string_view expected) {
    // `at` moves only on a match, so it never passes the end, where substr would throw.
    if (text.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
}

}  // namespace

std::string rowid_text(Oid table, unsigned long block, unsigned item) {
    std::string out;
    out.reserve(kRowidTextLength);
    put_(out, table, kTableDigits_);
    put_(out, 0, kFileDigits_);
    put_(out, block, kBlockDigits_);
    put_(out, item, kItemDigits_);
    return out;
}

RowidRead rowid_text_read(std::string_view text, Oid& table, std::string& ctid) {
    table = InvalidOid;
    ctid.clear();
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() != kRowidTextLength) return RowidRead::malformed;
    for (char c : text)
        if (digit_value_(c) < 0) return RowidRead::malformed;
    size_t at = 0;
    uint64_t oid, file, block, item;
    // Fields are read in text order because each take_ advances `at`. The file's limit of 0 turns
    // anything but "AAA" into no_row.
    if (!take_(text, at, kTableDigits_, kMaxOid_, oid) || !take_(text, at, kFileDigits_, 0, file) ||
        !take_(text, at, kBlockDigits_, kMaxBlock_, block) || !take_(text, at, kItemDigits_, kMaxItem_, item) ||
        oid == InvalidOid)
        return RowidRead::no_row;
    table = static_cast<Oid>(oid);
    ctid = "(" + std::to_string(block) + "," + std::to_string(item) + ")";
    return RowidRead::row;
}

bool rowid_text_of_ctid(Oid table, std::string_view ctid, std::string& out) {
    size_t at = 0;
    uint64_t block, item;
    if (!literal_(ctid, at, "(") || !number_(ctid, at, kMaxBlock_, block) || !literal_(ctid, at, ",") ||
        !number_(ctid, at, kMaxItem_, item) || !literal_(ctid, at, ")") || at != ctid.size())
        return false;
    out = rowid_text(table, static_cast<unsigned long>(block), static_cast<unsigned>(item));
    return true;
}

bool rowid_text_of_server(std::string_view server, std::string& out) {
    size_t at = 0;
    uint64_t oid;
    // The size test keeps the closing pair from overlapping the opening one and the length below
    // from wrapping. For (16384,"(0,1)") `at` is 8 of 15 characters, leaving the five of (0,1).
    if (!literal_(server, at, "(") || !number_(server, at, kMaxOid_, oid) || !literal_(server, at, ",\"") ||
        server.size() < at + 2 || server.substr(server.size() - 2) != "\")")
        return false;
    return rowid_text_of_ctid(static_cast<Oid>(oid), server.substr(at, server.size() - 2 - at), out);
}

}  // namespace oci
