// The fixture cluster's superuser, for tests that make databases and roles of
// their own or run scripts/install-compat-schema.
//
// The superuser logs on by peer authentication only, over the cluster's Unix
// socket: its psql runs as the operating-system user of its name (through
// runuser when the tests run as root). What a test makes is named after its
// process, so tests running in parallel on one cluster never meet, and is
// dropped again when the test's object goes.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "pg_cluster/pg_cluster_env.h"

namespace zr_test {

// `text` as one word of the shell.
inline std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct CommandResult {
    int status = -1;      // the exit status; -1 when it did not exit
    std::string output;   // standard output and error together
};

// Runs `command` through the shell, its standard input empty.
inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    std::unique_ptr<FILE, decltype(&pclose)> out(popen((command + " </dev/null 2>&1").c_str(), "r"), pclose);
    if (!out) throw std::runtime_error("cannot run " + command);
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, out.get())) > 0;) result.output.append(chunk, n);
    const int status = pclose(out.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The psql command of `user` (the superuser by default) on the cluster's
// socket and port, as the install script takes it in PSQL: words split at
// blanks, which the cluster's paths never hold. Only the superuser needs
// runuser; another role logs on by password (PGPASSWORD).
inline std::string cluster_psql(const PgCluster& cluster, const std::string& user = "") {
    std::string command = cluster.bin + "/psql -X -h " + cluster.host + " -p " + cluster.port;
    if (!user.empty()) return command + " -U " + user;
    return geteuid() == 0 ? "runuser -u " + cluster.superuser + " -- " + command : command;
}

// Runs one statement as the superuser in `database`; throws with psql's
// account when it fails.
inline void superuser_exec(const PgCluster& cluster, const std::string& database, const std::string& sql) {
    const CommandResult run = run_command(cluster_psql(cluster) + " -q -v ON_ERROR_STOP=1 -d " +
                                          shell_quoted(database) + " -c " + shell_quoted(sql));
    if (run.status != 0) throw std::runtime_error(sql + ": " + run.output);
}

// A psql session of the superuser in `database`, fed statements on its
// standard input as they come: a transaction it opens, and the locks it
// takes, last until rollback is sent or the object goes (psql then ends and
// the server rolls back what is open).
class SuperuserSession {
public:
    SuperuserSession(const PgCluster& cluster, const std::string& database)
        : in_(popen((cluster_psql(cluster) + " -q -v ON_ERROR_STOP=1 -d " + shell_quoted(database) +
                     " >/dev/null 2>&1")
                        .c_str(),
                    "w"),
              pclose) {
        if (!in_) throw std::runtime_error("cannot run psql");
    }
    // Sends `sql`; it runs once psql reads it.
    void send(const std::string& sql) {
        if (fputs((sql + "\n").c_str(), in_.get()) == EOF || fflush(in_.get()) != 0)
            throw std::runtime_error("psql went away before: " + sql);
    }

private:
    std::unique_ptr<FILE, decltype(&pclose)> in_;
};

// scripts/install-compat-schema of this checkout.
inline std::string install_compat_schema_script() {
    return (std::filesystem::path(__FILE__).parent_path() / "../../../scripts/install-compat-schema")
        .lexically_normal()
        .string();
}

// Runs the install script on `database` as the superuser, or as the role
// `user` with its `password`.
inline CommandResult install_compat_schema(const PgCluster& cluster, const std::string& database,
                                           const std::string& user = "", const std::string& password = "") {
    const std::string login = user.empty() ? std::string() : "PGPASSWORD=" + shell_quoted(password) + " ";
    return run_command(login + "PSQL=" + shell_quoted(cluster_psql(cluster, user)) + " bash " +
                       install_compat_schema_script() + " " + shell_quoted(database));
}

// A database of the test's own, made by the superuser (owned by `owner`,
// else by the superuser) without the compatibility schema, and dropped with
// whatever sessions it still has when the object goes.
class ScratchDatabase {
public:
    ScratchDatabase(const PgCluster& cluster, const std::string& stem, const std::string& owner = "")
        : cluster_(cluster), name_(stem + "_" + std::to_string(getpid()) + "_" + std::to_string(next_serial_())) {
        superuser_exec(cluster_, "postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        superuser_exec(cluster_, "postgres",
                       "CREATE DATABASE " + name_ + (owner.empty() ? std::string() : " OWNER " + owner));
    }
    ~ScratchDatabase() {
        try {
            superuser_exec(cluster_, "postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    // The cluster's parameters with this database in place of the fixture's.
    PgCluster cluster() const {
        PgCluster copy = cluster_;
        copy.database = name_;
        return copy;
    }
    // Runs one statement as the superuser in this database.
    void exec_as_superuser(const std::string& sql) const { superuser_exec(cluster_, name_, sql); }

private:
    static int next_serial_() {
        static int serial = 0;
        return ++serial;
    }

    PgCluster cluster_;
    std::string name_;
};

}  // namespace zr_test
