// A logon checks, within its own round trip, that its database holds the
// compatibility schema at the version this gateway needs: without it, with
// a function of it dropped, or at another version, the logon is refused
// with an error naming the database and the install command, and once the
// schema is installed again the same logon goes through.
#include <gtest/gtest.h>

#include <string>

#include "oci_session.h"
#include "pg_cluster/pg_superuser.h"

namespace {

using zr_test::OciSession;

struct SchemaCase {
    const char* label;
    bool installed;          // the schema is installed first
    const char* afterwards;  // then this runs as the superuser, or nothing
};

TEST(OciCompatSchemaLogon, MissingOrOtherSchemaRefusesTheLogonNamingTheInstall) {
    const zr_test::PgCluster cluster = zr_test::pg_cluster_load();
    const SchemaCase cases[] = {
        {"no schema", false, nullptr},
        {"a function dropped", true, "DROP FUNCTION oracompat.ddl_unchanged(bigint, text, text)"},
        {"another version", true,
         "DO $$ DECLARE stamp regconfig; BEGIN"
         " FOR stamp IN SELECT oid FROM pg_ts_config WHERE cfgnamespace = 'oracompat'::regnamespace LOOP"
         "  EXECUTE format('DROP TEXT SEARCH CONFIGURATION %s', stamp); END LOOP;"
         " CREATE TEXT SEARCH CONFIGURATION oracompat.schema_version_0 (COPY = pg_catalog.simple); END $$"},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.label);
        zr_test::ScratchDatabase db(cluster, "zr_schema_logon");
        if (c.installed) {
            const zr_test::CommandResult installed = zr_test::install_compat_schema(cluster, db.name());
            ASSERT_EQ(installed.status, 0) << installed.output;
        }
        if (c.afterwards != nullptr) db.exec_as_superuser(c.afterwards);
        const zr_test::OciLogon logon = zr_test::fixture_logon(db.cluster());
        {
            OciSession s(logon);
            EXPECT_EQ(s.logon_status, OCI_ERROR);
            EXPECT_EQ(s.error_code(), 1034) << s.error_text();
            const std::string text = s.error_text();
            EXPECT_NE(text.find("database \"" + db.name() + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("scripts/install-compat-schema " + db.name()), std::string::npos) << text;
        }
        const zr_test::CommandResult repaired = zr_test::install_compat_schema(cluster, db.name());
        ASSERT_EQ(repaired.status, 0) << repaired.output;
        OciSession s(logon);
        ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
        EXPECT_EQ(s.int_value("select count(*) from dual"), 1);
    }
}

}  // namespace
