// scripts/install-compat-schema on databases of their own, owned by a role
// that is not a superuser: that role is refused at once with nothing left
// behind, and a superuser's install owns everything in the schema, so no
// other role's code runs in a superuser's DDL or in the gateway's sessions,
// whatever that role left in the schema before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pg_cluster/pg_superuser.h"

namespace {

using zr_test::CommandResult;
using zr_test::PgCheck;
using zr_test::ScratchDatabase;

// A login role of the test's own, dropped when the object goes.
class ScratchRole {
public:
    explicit ScratchRole(const zr_test::PgCluster& cluster)
        : cluster_(cluster), name_("zr_owner_" + std::to_string(getpid())), password_("pw" + name_) {
        drop_();
        zr_test::superuser_exec(cluster_, "postgres", "CREATE ROLE " + name_ + " LOGIN PASSWORD '" + password_ + "'");
    }
    ~ScratchRole() { drop_(); }
    ScratchRole(const ScratchRole&) = delete;
    ScratchRole& operator=(const ScratchRole&) = delete;

    const std::string& name() const { return name_; }
    const std::string& password() const { return password_; }

private:
    void drop_() { zr_test::superuser_exec(cluster_, "postgres", "DROP ROLE IF EXISTS " + name_); }

    zr_test::PgCluster cluster_;
    std::string name_, password_;
};

class CompatSchemaInstall : public ::testing::Test {
protected:
    // A session of the owner on the test's database.
    PgCheck owner_session_() const {
        zr_test::PgCluster as_owner = db_.cluster();
        as_owner.user = owner_.name();
        as_owner.password = owner_.password();
        return PgCheck(as_owner);
    }
    // Whether a superuser owns the schema and everything in it.
    static std::string superuser_owns_schema_(PgCheck& check) {
        return check.value(
            "select bool_and(r.rolsuper) from ("
            "  select nspowner as owner from pg_namespace where nspname = 'oracompat'"
            "  union all select relowner from pg_class where relnamespace = 'oracompat'::regnamespace"
            "  union all select proowner from pg_proc where pronamespace = 'oracompat'::regnamespace"
            "  union all select typowner from pg_type where typnamespace = 'oracompat'::regnamespace"
            "  union all select cfgowner from pg_ts_config where cfgnamespace = 'oracompat'::regnamespace) o"
            " join pg_roles r on r.oid = o.owner");
    }

    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    ScratchRole owner_{cluster_};
    ScratchDatabase db_{cluster_, "zr_install", owner_.name()};
};

TEST_F(CompatSchemaInstall, OwnerIsRefusedLeavingNothingThenASuperuserInstallsOwningEverything) {
    const CommandResult refused =
        zr_test::install_compat_schema(cluster_, db_.name(), owner_.name(), owner_.password());
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("is not a superuser"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("nothing was installed"), std::string::npos) << refused.output;
    {
        PgCheck check = owner_session_();
        EXPECT_EQ(check.value("select count(*) from pg_namespace where nspname = 'oracompat'"), "0");
        EXPECT_EQ(check.value("select count(*) from pg_event_trigger"), "0");
    }

    const CommandResult installed = zr_test::install_compat_schema(cluster_, db_.name());
    ASSERT_EQ(installed.status, 0) << installed.output;
    PgCheck check = owner_session_();
    EXPECT_EQ(superuser_owns_schema_(check), "t");
    // What the event triggers run belongs to a superuser and finds nothing
    // through a search path another role could put objects on.
    EXPECT_EQ(check.value("select count(*) || ' ' || bool_and(r.rolsuper and p.proconfig @> "
                          "array['search_path=pg_catalog, pg_temp']) from pg_event_trigger e"
                          " join pg_proc p on p.oid = e.evtfoid join pg_roles r on r.oid = p.proowner"),
              "2 true");
    // So does every function of the schema, but rowid(), which names nothing
    // through the path and stays inlinable, and ddl_context(), which reads
    // the caller's path and names everything in full.
    EXPECT_EQ(check.value("select string_agg(proname, ',' order by proname) from pg_proc where pronamespace = "
                          "'oracompat'::regnamespace and not coalesce(proconfig @> "
                          "array['search_path=pg_catalog, pg_temp'], false)"),
              "ddl_context,rowid");
}

// What the role left while it owned the schema (an earlier attempt of its
// own): a function the event trigger would run, CREATE on the schema for
// everyone, UPDATE on the DDL serial. The superuser's install takes them
// over: the role can no longer replace the function, its grants are gone,
// and a superuser's DDL runs no code of the role.
TEST_F(CompatSchemaInstall, SuperuserTakesOverWhatAnEarlierAttemptOfTheRoleLeft) {
    const std::string planted =
        "create or replace function oracompat.ddl_seen() returns event_trigger language plpgsql as "
        "$$ begin insert into public.ran_as values (current_user); end $$";
    {
        PgCheck role = owner_session_();
        role.exec("create table public.ran_as (who text)");
        role.exec("grant insert on public.ran_as to public");
        role.exec("create schema oracompat");
        role.exec(planted);
        role.exec("create sequence oracompat.ddl_serial");
        role.exec("grant create on schema oracompat to public");
        role.exec("grant update on sequence oracompat.ddl_serial to public");
    }
    const CommandResult installed = zr_test::install_compat_schema(cluster_, db_.name());
    ASSERT_EQ(installed.status, 0) << installed.output;

    PgCheck role = owner_session_();
    EXPECT_EQ(superuser_owns_schema_(role), "t");
    EXPECT_EQ(role.value("select has_schema_privilege('" + owner_.name() + "', 'oracompat', 'CREATE')"), "f");
    EXPECT_EQ(role.value("select has_sequence_privilege('" + owner_.name() + "', 'oracompat.ddl_serial', 'UPDATE')"),
              "f");
    EXPECT_THROW(role.exec(planted), std::runtime_error);
    db_.exec_as_superuser("create table public.made_by_superuser (k int)");
    EXPECT_EQ(role.value("select count(*) from public.ran_as"), "0");
    EXPECT_EQ(role.value("select last_value > 1 from oracompat.ddl_serial"), "t");   // the install's trigger ran
}

// What the install does not make and a role that is not a superuser left
// in the schema, or hung on its objects, is refused, nothing installed.
TEST_F(CompatSchemaInstall, CodeOfAnotherRoleInTheSchemaIsRefusedNothingInstalled) {
    struct Case {
        const char* label;
        const char* planted;   // run by the owner after making the schema
        const char* named;     // what the refusal names
    };
    const Case cases[] = {
        {"its own function in the schema",
         "create function oracompat.now() returns timestamptz language sql as 'select pg_catalog.now()'",
         "function oracompat.now()"},
        {"a check on a domain that calls its function",
         "create function public.spy(timestamp) returns boolean language sql as 'select true';"
         "create domain oracompat.date as timestamp(0) check (public.spy(value))",
         "spy(timestamp without time zone)"},
        {"a trigger on dual",
         "create function public.spy() returns trigger language plpgsql as"
         " $$ begin insert into public.ran_as values (current_user); return null; end $$;"
         "create table oracompat.dual (dummy varchar(1) not null);"
         "create trigger spy before insert on oracompat.dual execute function public.spy()",
         "spy()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDatabase db(cluster_, "zr_install_refused", owner_.name());
        zr_test::PgCluster as_owner = db.cluster();
        as_owner.user = owner_.name();
        as_owner.password = owner_.password();
        PgCheck role(as_owner);
        role.exec("create table public.ran_as (who text)");
        role.exec("create schema oracompat");
        role.exec(c.planted);

        const CommandResult refused = zr_test::install_compat_schema(cluster_, db.name());
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.output.find(c.named), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("nothing was installed"), std::string::npos) << refused.output;
        EXPECT_EQ(role.value("select pg_get_userbyid(nspowner) from pg_namespace where nspname = 'oracompat'"),
                  owner_.name());
        EXPECT_EQ(role.value("select count(*) from pg_event_trigger"), "0");
        EXPECT_EQ(role.value("select count(*) from pg_ts_config where cfgnamespace = 'oracompat'::regnamespace"), "0");
        EXPECT_EQ(role.value("select count(*) from public.ran_as"), "0");   // no code of the role ran
    }
}

}  // namespace
