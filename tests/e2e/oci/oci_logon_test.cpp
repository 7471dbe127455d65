// Logon: only a database name or the easy-connect form reaches the server,
// nothing a peer writes becomes a connection string of its own, an empty
// password never borrows the process's password file or PGPASSWORD, and a
// failed logon tells the peer only the fixed Oracle text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "oci_session.h"

namespace {

using zr_test::OciLogon;
using zr_test::OciSession;

class OciLogonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A plain name goes to the server that PGHOST and PGPORT name. Each
        // test runs in a process of its own, before any thread is started.
        setenv("PGHOST", cluster_.host.c_str(), 1);
        setenv("PGPORT", cluster_.port.c_str(), 1);
        unsetenv("PGDATABASE");
        unsetenv("PGPASSWORD");
        unsetenv("PGPASSFILE");
        unsetenv("PGSERVICE");
    }
    OciLogon logon(const std::string& connect, const std::string& password = "") const {
        return {connect, cluster_.user, password.empty() ? cluster_.password : password};
    }

    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

struct ConnectCase {
    const char* label;
    std::string connect;
    sb4 code;                // 0: the logon reaches the server
    std::string tcp_port;    // where it arrives: the port, or "0" over the Unix socket
};

TEST_F(OciLogonTest, ConnectStringsReachTheirServerOrAreRefusedWithTheirOracleNumber) {
    const std::string& port = cluster_.port;
    const ConnectCase cases[] = {
        {"database name", "zrtest", 0, "0"},
        {"easy connect", "//127.0.0.1:" + port + "/zrtest", 0, port},
        {"host and database", "127.0.0.1/zrtest", 0, port},
        {"host and port", "127.0.0.1:" + port, 0, port},
        {"keyword text",
         "host=127.0.0.1 port=" + port + " dbname=zrtest user=postgres passfile=/etc/hostname sslmode=disable",
         12154, ""},
        {"name with keywords", "zrtest sslmode=disable", 12154, ""},
        {"URI", "postgresql://127.0.0.1:" + port + "/zrtest", 12154, ""},
        {"empty", "", 12154, ""},
        {"no listener", "127.0.0.1:1/zrtest", 12541, ""},
        {"unknown database", "//127.0.0.1:" + port + "/zr_no_such_db", 12514, ""},
    };
    const std::string fixed_texts[] = {"", "ORA-12154: TNS:could not resolve the connect identifier specified",
                                       "ORA-12541: TNS:no listener",
                                       "ORA-12514: TNS:listener does not currently know of service requested in "
                                       "connect descriptor"};
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.label);
        OciSession s(logon(c.connect));
        if (c.code == 0) {
            ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
            EXPECT_EQ(s.int_value("select count(*) from pg_database where datname = current_database() and "
                                  "datname = 'zrtest'"),
                      1);
            EXPECT_EQ(std::to_string(s.int_value("select coalesce(inet_server_port(), 0)")), c.tcp_port);
            continue;
        }
        EXPECT_EQ(s.logon_status, OCI_ERROR);
        EXPECT_EQ(s.error_code(), c.code) << s.error_text();
        // The peer learns the Oracle text only: no host, port or socket path.
        const std::string text = s.error_text();
        EXPECT_TRUE(text == fixed_texts[1] || text == fixed_texts[2] || text == fixed_texts[3]) << text;
    }
}

// A listening socket that is never accepted from: a connection attempt
// would wait in its queue.
class Listener {
public:
    Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    bool was_connected() const {
        int peer = accept(fd_, nullptr, nullptr);
        if (peer < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        close(peer);
        return true;
    }

private:
    int fd_;
    int port_ = 0;
};

TEST_F(OciLogonTest, EmptyUserOrPasswordIsLogonDeniedWithoutAConnection) {
    Listener listener;
    const std::string connect = "//127.0.0.1:" + std::to_string(listener.port()) + "/zrtest";
    for (const OciLogon& given : {OciLogon{connect, cluster_.user, ""}, OciLogon{connect, "", cluster_.password}}) {
        OciSession s(given);
        EXPECT_EQ(s.logon_status, OCI_ERROR);
        EXPECT_EQ(s.error_text(), "ORA-01017: invalid username/password; logon denied");
    }
    EXPECT_FALSE(listener.was_connected());
}

TEST_F(OciLogonTest, PasswordKnownOnlyToThePasswordFileOrPgpasswordIsNotUsed) {
    // The process's own credentials, where libpq would look for them.
    const std::string path = testing::TempDir() + "zr_oci_passfile_" + std::to_string(getpid());
    {
        std::ofstream file(path);
        file << "*:*:*:" << cluster_.user << ":" << cluster_.password << "\n";
    }
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    setenv("PGPASSFILE", path.c_str(), 1);
    // libpq itself logs on with them: the fallback is there to be refused.
    const std::string conninfo = "host=127.0.0.1 port=" + cluster_.port + " dbname=zrtest user=" + cluster_.user;
    PGconn* direct = PQconnectdb(conninfo.c_str());
    EXPECT_EQ(PQstatus(direct), CONNECTION_OK) << PQerrorMessage(direct);
    PQfinish(direct);
    setenv("PGPASSWORD", cluster_.password.c_str(), 1);

    const std::string connect = "//127.0.0.1:" + cluster_.port + "/zrtest";
    for (const std::string& password : {std::string(), std::string("not-the-password")}) {
        OciSession s(OciLogon{connect, cluster_.user, password});
        EXPECT_EQ(s.logon_status, OCI_ERROR) << "password '" << password << "'";
        EXPECT_EQ(s.error_code(), 1017);
    }
    unlink(path.c_str());
}

}  // namespace
