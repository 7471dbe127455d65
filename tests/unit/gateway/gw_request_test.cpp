// The request table: every accepted type has one row whose body limit, logon
// need and handler agree with the message catalogue and with the dispatch,
// and a statement request without a handler raises instead of going
// unanswered.
#include "gateway/session/gw_request.h"

#include <gtest/gtest.h>

#include <set>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_session.h"
#include "gw_test_backend/session_slot.h"

namespace {

// The 22 types the gateway accepts.
const uint32_t kAccepted[] = {3, 5, 6, 7, 18, 22, 23, 31, 33, 35, 52, 54, 64, 65, 115, 116, 117, 118, 129, 137, 282, 285};

TEST(RequestTable, HoldsExactlyTheAcceptedTypes) {
    const std::set<uint32_t> accepted(std::begin(kAccepted), std::end(kAccepted));
    for (uint32_t type = 0; type < 400; ++type)
        EXPECT_EQ(gw_is_request_type(type), accepted.count(type) == 1) << type;
}

// Every exact row is a type of integers only, whose one body size the
// catalogue gives; only the four types carrying bind values or pieces get the
// bulk limit.
TEST(RequestTable, BodyLimitsComeFromTheCatalogueAndOnlyFourTypesCarryBulk) {
    std::set<uint32_t> bulk;
    for (uint32_t type : kAccepted) {
        const gw::request_kind* kind = gw::find_request(type);
        ASSERT_NE(kind, nullptr) << type;
        if (kind->body == gw::body_limit::exact) {
            EXPECT_GE(zrmsg_get_fixed_body_size(type), 0) << type;
            EXPECT_EQ(gw::max_body_size(*kind), static_cast<uint32_t>(zrmsg_get_fixed_body_size(type))) << type;
        } else {
            EXPECT_EQ(zrmsg_get_fixed_body_size(type), -1) << type << " has a fixed size: make its row exact";
        }
        if (kind->body == gw::body_limit::bulk) bulk.insert(type);
    }
    EXPECT_EQ(bulk, (std::set<uint32_t>{ZRMSG_EXECUTE, ZRMSG_PREPARE_EXECUTE, ZRMSG_PREPARE_BATCHUPDATE,
                                        ZRMSG_PUT_DATA}));
    EXPECT_EQ(gw::max_body_size(*gw::find_request(ZRMSG_ZR_PING)), 4u);
    EXPECT_EQ(gw::max_body_size(*gw::find_request(ZRMSG_PREPARE)), uint32_t{GW_BODY_MAX_TEXT});
}

// Only the logon, its session key, PING and the two cancels are served
// before a logon; each row has the handler its path calls.
TEST(RequestTable, LogonNeedsAndHandlersMatchThePaths) {
    const std::set<uint32_t> without_logon = {ZRMSG_SESSKILL, ZRMSG_STMTCANCEL, ZRMSG_ZR_PING,
                                              ZRMSG_AUTH_REQ_WITH_VER, ZRMSG_REQUEST_SESSKEY};
    for (uint32_t type : kAccepted) {
        const gw::request_kind& kind = *gw::find_request(type);
        EXPECT_EQ(kind.needs_logon, without_logon.count(type) == 0) << type;
        EXPECT_TRUE(kind.statement == nullptr || kind.cursor_path) << type;
        EXPECT_TRUE(kind.serve == nullptr || !kind.cursor_path) << type;
        const bool handled = kind.statement != nullptr || kind.serve != nullptr;
        EXPECT_EQ(handled, type != ZRMSG_PUT_DATA && type != ZRMSG_PREPARE_BATCHUPDATE2) << type;
    }
}

TEST(RequestTable, StatementRequestWithoutAHandlerRaises) {
    zr_test::gw_backend::SessionSlot slot;
    gw_env_init(slot.get(), "vandrel");
    gw_env_t* env = slot.get()->env;
    env->conn->recv.record->type = ZRMSG_PREPARE_BATCHUPDATE2;
    int32_t raised = 0;
    client_try([&] { (void)gw_process_sql(env->conn, env->dblink, nullptr, &env->conn->recv, &env->conn->send); },
               [&](int32_t code) { raised = code; });
    EXPECT_EQ(raised, ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(env->conn->send.ready, 0);
    env->conn->recv.record->type = 0;
}

}  // namespace
