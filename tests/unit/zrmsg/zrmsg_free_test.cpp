// What zrmsg_free gives back: a record's arrays always, its message-level
// strings only when the record owns them (owned setter), strings inside
// elements never; and a second zrmsg_free of the same record frees nothing.
// Every block comes from one counting allocator, so `live` shows exactly what
// was freed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_allocator.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using zr_test::TestAllocator;

char* copy_text(TestAllocator& allocator, const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(allocator_alloc(allocator.get(), static_cast<int64_t>(size), __FILE__, __LINE__));
    std::memcpy(copy, text, size);
    return copy;
}

template <class T>
T* elements(TestAllocator& allocator, int count) {
    return static_cast<T*>(allocator_alloc(allocator.get(), int64_t{count} * int64_t{sizeof(T)}, __FILE__, __LINE__));
}

struct OwnershipCase {
    const char* name;
    bool owned;
    int live_after_free;  // blocks zrmsg_free leaves: strings inside elements, and the SQL text
};

TEST(ZrmsgFree, FreesArraysAlwaysMessageStringsWhenOwnedAndElementStringsNever) {
    const OwnershipCase cases[] = {
        {"owned record", true, 3},   // the three element names
        {"plain record", false, 4},  // the element names and the SQL text
    };
    for (const OwnershipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestAllocator allocator;
        auto* columns = elements<zrmsg_struct1_t>(allocator, 2);
        auto* names = elements<zrmsg_struct2_t>(allocator, 1);
        std::vector<char*> element_texts = {copy_text(allocator, "ID"), copy_text(allocator, "NAME"),
                                            copy_text(allocator, "B1")};
        zrmsg_set_struct1(&columns[0], element_texts[0], 2, 10, 0, 0, 22);
        zrmsg_set_struct1(&columns[1], element_texts[1], 12, 0, 0, 1, 40);
        zrmsg_set_struct2(&names[0], 1, element_texts[2]);
        char* sql = copy_text(allocator, "select id, name from t");
        const uint8_t ppid[8] = {};
        zrmsg_test::Record r;
        (c.owned ? zrmsg_set_prepare_reply_owned : zrmsg_set_prepare_reply)(r.get(), ppid, 1, 2, 3, 4, sql, 2,
                                                                            columns, 1, names);
        ASSERT_EQ(allocator.live, 6);

        zrmsg_free(allocator.get(), r.get());
        EXPECT_EQ(allocator.live, c.live_after_free);
        const auto* rec = r.as<zrmsg_prepare_reply_t>();
        EXPECT_EQ(rec->f6.count, 0);
        EXPECT_EQ(rec->f6.elems, nullptr);
        EXPECT_EQ(rec->f7.elems, nullptr);
        EXPECT_EQ(rec->f5.ptr, c.owned ? nullptr : sql);
        EXPECT_EQ(rec->f1, 1);  // what was not freed keeps its value

        // The freed members are empty: a second call frees nothing again.
        zrmsg_free(allocator.get(), r.get());
        EXPECT_EQ(allocator.live, c.live_after_free);

        for (char* text : element_texts) allocator_free(allocator.get(), text, __FILE__, __LINE__);
        if (!c.owned) allocator_free(allocator.get(), sql, __FILE__, __LINE__);
        EXPECT_EQ(allocator.live, 0);
    }
}

}  // namespace
