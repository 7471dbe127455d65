// Session set-up and end: the character-set choice, sockets closed at the
// end of every session (descriptor 0 too), and a failed set-up that leaves
// nothing behind.
#include "gateway/session/gw_env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/region/region_alloc.h"
#include "gateway/session/gw_session.h"
#include "gw_test_backend/session_slot.h"
#include "test_allocator.h"

namespace {

struct CharsetCase {
    int32_t configured;
    const char* nls_lang;
    int32_t id;
};

TEST(GwSessionCharsetId, ConfiguredRowElseNlsLangByNameElseMswin949) {
    const CharsetCase cases[] = {
        {3, "JA16EUC", 3},       // CHARACTER_SET wins
        {32, "ja16euc", 8},      // by name, without regard to case
        {32, "UTF8", 3},
        {32, "NO-SUCH-SET", 2},  // no row: MSWIN949
        {32, nullptr, 2},
        {-1, "UTF8", 3},         // an impossible configured row counts as none
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(gw_session_charset_id(c.configured, c.nls_lang), c.id) << (c.nls_lang ? c.nls_lang : "null");
}

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A special-connection session is never greeted, yet its socket is closed
// when the session ends; descriptor 0 is a socket like any other.
TEST(GwSessionEnd, SpecialConnectionSocketOnDescriptorZeroIsClosed) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int saved_stdin = dup(0);
    ASSERT_EQ(dup2(pair[0], 0), 0);
    close(pair[0]);
    close(pair[1]);  // the server side hangs up: the session ends at once
    {
        zr_test::gw_backend::SessionSlot slot;
        gw_worker_init(slot.get(), 0, GW_ENV_MODE_WORKER, "vandrel");
        gw_process_request(slot.get());
        EXPECT_EQ(slot.get()->env, nullptr);
        EXPECT_FALSE(is_open(0));
    }
    dup2(saved_stdin, 0);
    close(saved_stdin);
}

// The session's and its connection's allocators belong to the session's
// thread: they take no lock, and their blocks still come and go checked.
TEST(GwSessionSetUp, SessionAndConnectionAllocatorsAreThreadOwned) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    zr_test::gw_backend::SessionSlot slot;
    ASSERT_TRUE(gw_worker_init(slot.get(), pair[0], GW_ENV_MODE_WORKER, "vandrel"));
    gw_env_t* env = slot.get()->env;
    for (allocator_t* a : {env->allocator, env->conn->allocator}) {
        EXPECT_EQ(a->mutex, nullptr);
        void* block = allocator_alloc(a, 300, __FILE__, __LINE__);
        region_alloc_check(a, 0, nullptr);
        allocator_free(a, block, __FILE__, __LINE__);
    }
    gw_close(slot.get());
    close(pair[1]);
    EXPECT_EQ(slot.get()->env, nullptr);
}

TEST(GwSessionSetUp, FailedGreetingFreesTheEnvironmentAndClosesTheSocket) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[1]);  // the CONNECT reply cannot be written
    zr_test::gw_backend::SessionSlot slot;
    EXPECT_FALSE(gw_wthr_init(slot.get(), pair[0], GW_ENV_MODE_WORKER, "vandrel"));
    EXPECT_EQ(slot.get()->env, nullptr);
    EXPECT_FALSE(is_open(pair[0]));
}

// Memory that runs out at any step of the set-up refuses that connection
// only: no raise escapes, the socket is closed and every block is given
// back; with enough memory the same slot sets up the next session.
TEST(GwSessionSetUp, SetUpOutOfMemoryAtAnyStepRefusesOnlyThatConnection) {
    zr_test::gw_backend::SessionSlot slot;
    allocator_t* own = slot.get()->allocator;
    zr_test::TestAllocator memory;
    slot.get()->allocator = memory.get();
    bool served = false;
    int allowed = 0;
    for (; allowed < 64 && !served; ++allowed) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        memory.fail_after = allowed;
        served = gw_wthr_init(slot.get(), pair[0], GW_ENV_MODE_WORKER, "vandrel");
        memory.fail_after = -1;
        close(pair[1]);  // the session, if any, then ends without waiting for the peer
        if (served) {
            EXPECT_NE(slot.get()->env, nullptr);
            gw_close(slot.get());
        } else {
            EXPECT_EQ(slot.get()->env, nullptr) << allowed;
            EXPECT_FALSE(is_open(pair[0])) << allowed;
        }
        EXPECT_EQ(memory.live, 0) << allowed;
    }
    EXPECT_TRUE(served);
    EXPECT_GE(allowed, 3);  // the set-up failed at more than one step first
    slot.get()->allocator = own;
}

}  // namespace
