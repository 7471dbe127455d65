// Every one of the catalogue's types survives encode, decode and encode again
// byte for byte, and the decoded record equals the one encoded field by field
// (zrmsg_compare). The records are filled from the meta tables with values
// derived from the type and field number, so each type gets its own mix of
// string lengths (0 to 251), variable-byte lengths across the one-byte and
// three-byte prefixes, array counts 0 to 2 and nested arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_meta.h"
#include "zrmsg_encoder_form.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;

// Fills records and owns the texts, data and element arrays they point to.
class Filler {
  public:
    void fill(uint8_t* base, const zrmsg_field_meta_t* fields, int32_t field_cnt, uint32_t seed,
              int depth) {
        for (int32_t i = 0; i < field_cnt; ++i) {
            const zrmsg_field_meta_t& field = fields[i];
            uint8_t* member = base + field.offset;
            const uint32_t key = seed * 31 + static_cast<uint32_t>(i) * 7 + depth;
            switch (field.type) {
            case ZRMSG_FIELD_INT: {
                const int32_t value = static_cast<int32_t>(key * 2654435761u);
                std::memcpy(member, &value, sizeof value);
                break;
            }
            case ZRMSG_FIELD_STR: {
                static constexpr int32_t kLens[] = {0, 1, 3, 4, 5, 250, 251};
                const std::string& s = keep_text(kLens[key % 7], key);
                auto* str = reinterpret_cast<zrmsg_str_t*>(member);
                str->len = static_cast<int32_t>(s.size());
                str->ptr = s.empty() ? nullptr : s.data();
                break;
            }
            case ZRMSG_FIELD_VBYTES: {
                static constexpr int32_t kLens[] = {0, 1, 250, 251, 300, 65535};
                const std::string& s = keep_text(kLens[key % 6], key);
                auto* bytes = reinterpret_cast<zrmsg_bytes_t*>(member);
                bytes->len = static_cast<int32_t>(s.size());
                bytes->ptr = reinterpret_cast<const uint8_t*>(s.data());
                break;
            }
            case ZRMSG_FIELD_FIXED:
                for (int32_t b = 0; b < field.type_or_len; ++b)
                    member[b] = static_cast<uint8_t>(key + b);
                break;
            case ZRMSG_FIELD_ARRAY: {
                const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[field.type_or_len];
                // Nested arrays end after three levels; S22 and S23 would go on.
                const int32_t count = depth >= 3 ? 0 : static_cast<int32_t>(1 + key % 2);
                zrmsg_array_t array = {count, nullptr};
                if (count > 0) {
                    arrays_.emplace_back(new uint8_t[size_t(count) * size_t(meta.struct_size)]);
                    uint8_t* elem = arrays_.back().get();
                    array.elems = elem;
                    for (int32_t j = 0; j < count; ++j, elem += meta.struct_size)
                        fill(elem, meta.fields, meta.field_cnt, key + static_cast<uint32_t>(j),
                             depth + 1);
                }
                std::memcpy(member, &array, sizeof array);
                break;
            }
            }
        }
    }

  private:
    const std::string& keep_text(int32_t len, uint32_t key) {
        std::string s(static_cast<size_t>(len), '\0');
        for (int32_t c = 0; c < len; ++c) s[static_cast<size_t>(c)] = static_cast<char>('a' + (key + c) % 26);
        texts_.push_back(std::make_unique<std::string>(std::move(s)));
        return *texts_.back();
    }

    std::vector<std::unique_ptr<std::string>> texts_;
    std::vector<std::unique_ptr<uint8_t[]>> arrays_;
};

TEST(ZrmsgRoundTrip, EveryTypeEncodesDecodesAndEncodesAgainToTheSameBytes) {
    for (uint32_t type = 0; type < ZRMSG_TYPE_COUNT; ++type) {
        SCOPED_TRACE(zrmsg_get_type_name(static_cast<int32_t>(type)));
        const zrmsg_meta_t& meta = zrmsg_meta_table[type];
        Filler filler;
        zrmsg_test::Record original;
        zrmsg_t* msg = original.get();
        *msg = zrmsg_t{nullptr, 0, type, 0, ZRMSG_RAW_NONE, 0x0102030405060708u + type};
        filler.fill(original.storage, meta.fields, meta.field_cnt, type, 0);
        const Bytes first = zrmsg_test::encode(msg);

        zrmsg_test::Decoded decoded;
        zrmsg_test::decode_wire(decoded, first);
        ASSERT_EQ(decoded.failure, ZRMSG_DECODE_FAILURE_NONE);
        EXPECT_EQ(decoded.get()->tsn, msg->tsn);
        zrmsg_test::to_encoder_form(decoded.get());
        EXPECT_TRUE(zrmsg_compare(msg, decoded.get()));
        const Bytes second = zrmsg_test::encode(decoded.get());
        EXPECT_EQ(second.size(), first.size());
        EXPECT_TRUE(second == first);
    }
}

}  // namespace
