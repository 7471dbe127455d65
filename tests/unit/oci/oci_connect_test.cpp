// Connect strings: a database name or [//]host[:port][/database], and
// nothing that libpq could read as a connection string of its own.
#include <gtest/gtest.h>

#include <string>

#include "oci/oci_connect.h"

namespace {

// The three parts are compared only for an accepted text; in refused cases they are just filled in
// as empty.
struct ConnectCase {
    const char* text;
    bool accepted;
    const char* host;
    const char* port;
    const char* database;
};

TEST(OciConnectString, OnlyANameOrTheEasyConnectFormIsAccepted) {
    const ConnectCase cases[] = {
        {"zrtest", true, "", "", "zrtest"},
        {"//db.example.com:1521/orcl", true, "db.example.com", "1521", "orcl"},
        {"db.example.com:1521/orcl", true, "db.example.com", "1521", "orcl"},
        {"127.0.0.1/orcl", true, "127.0.0.1", "", "orcl"},
        {"127.0.0.1:5432", true, "127.0.0.1", "5432", ""},
        {"//host", true, "host", "", ""},
        {"[::1]:5432/db", true, "::1", "5432", "db"},
        {"", false, "", "", ""},
        {"host=127.0.0.1 port=1 dbname=x", false, "", "", ""},
        {"dbname=x", false, "", "", ""},
        {"zrtest sslmode=disable", false, "", "", ""},
        {"postgresql://host/db", false, "", "", ""},
        {"//host:0/db", false, "", "", ""},
        {"//host:65536/db", false, "", "", ""},
        {"//host:/db", false, "", "", ""},
        {"//:5432/db", false, "", "", ""},
        {"//host/", false, "", "", ""},
        {"//host/db/more", false, "", "", ""},
        {"/tmp/socket", false, "", "", ""},
        {"//-host/db", false, "", "", ""},
        {"host/db?sslmode=disable", false, "", "", ""},
        {"[::1/db", false, "", "", ""},
        {"db'name", false, "", "", ""},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new target for each case, so no part can be left over from the text before.
        oci::ConnectTarget target;
        ASSERT_EQ(oci::connect_target_parse(c.text, target), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.database, c.database);
    }
    oci::ConnectTarget target;
    // PostgreSQL keeps 63 bytes of a name by default, so 64 is the first length that would be cut
    // to a different name.
    EXPECT_FALSE(oci::connect_target_parse(std::string(64, 'd'), target)) << "a name longer than the server keeps";
}

}  // namespace
