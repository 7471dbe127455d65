/*
 * Error records and the SQLSTATE map.
 *
 * The map names the Oracle error a client of Oracle would see for the same
 * failure: exact SQLSTATEs first, then a few whole classes. Whatever is left
 * becomes ORA-29400 (Oracle's error of an external component, which the
 * server is to the client) with the server's text and SQLSTATE: outside
 * 20000-20999, so it is never taken for a procedure's own RAISE, and outside
 * 600-899, the internal errors for which the gateway closes the session. A
 * PL/pgSQL RAISE whose message begins "ORA-2nnnn" keeps that number, which is
 * how a procedure raises a chosen Oracle application error.
 */
#include "oci_error.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/event_log.h"

namespace oci {

namespace {

struct SqlstateRow_ {
    const char* sqlstate;
    sb4 code;
};

constexpr SqlstateRow_ kExact_[] = {
    {"23505", 1},     {"42P01", 942},   {"22012", 1476},  {"57014", 1013},
    {"28P01", 1017},  {"28000", 1017},  {"42601", 900},   {"22P02", 1722},
    {"23502", 1400},  {"23503", 2291},  {"23514", 2290},  {"42703", 904},
    {"22001", 12899}, {"22003", 1426},  {"40001", 8177},  {"40P01", 60},
    {"42501", 1031},  {"42P07", 955},   {"22007", 1861},  {"22008", 1841},
    {"3D000", 12514}, {"55P03", 54},    {"34000", 1001},  {"42883", 904},
    {"57P01", 3113},  {"57P02", 3113},  {"57P03", 3113},  {"42704", 902},
    {"3B001", 1086},  {"P0001", 6510},  {"42702", 918},   {"22015", 1873},
    // The compatibility schema's refusals of a day the calendar skipped and
    // of text that is no ROWID.
    {"22Z39", 1839},  {"22Z10", 1410},
};

constexpr SqlstateRow_ kClass_[] = {
    {"08", 3113}, {"23", 2290}, {"42", 900}, {"40", 2091}, {"53", 4030}, {"XX", 600},
};

constexpr sb4 kUnmapped_ = 29400;

// "ORA-2nnnn" at the start of a PL/pgSQL exception message: that number.
sb4 raised_ora_code_(std::string_view message) {
    if (message.size() < 9 || message.substr(0, 4) != "ORA-") return 0;
    sb4 code = 0;
    for (size_t i = 4; i < 9; ++i) {
        char c = message[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return (code >= 20000 && code <= 20999) ? code : 0;
}

std::string_view trim_newline_(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

}  // namespace

namespace {

ErrorRecord record_of_(sb4 code, std::string_view message) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", static_cast<int>(code));
    return ErrorRecord{code, std::string(prefix) + std::string(message)};
}

}  // namespace

sword ErrorRecords::set(sb4 code, std::string_view message) {
    records_.assign(1, record_of_(code, message));
    return OCI_ERROR;
}

sword ErrorRecords::prepend(sb4 code, std::string_view message) {
    records_.insert(records_.begin(), record_of_(code, message));
    return OCI_ERROR;
}

sword ErrorRecords::warn(sb4 code, std::string_view message) {
    set(code, message);
    return OCI_SUCCESS_WITH_INFO;
}

sb4 ora_code_for_sqlstate(std::string_view sqlstate, std::string_view message) {
    if (sqlstate == "P0001") {
        if (sb4 code = raised_ora_code_(message); code != 0) return code;
    }
    for (const SqlstateRow_& row : kExact_)
        if (sqlstate == row.sqlstate) return row.code;
    for (const SqlstateRow_& row : kClass_)
        if (sqlstate.substr(0, 2) == row.sqlstate) return row.code;
    return kUnmapped_;
}

sword error_from_result(ErrorRecords& records, const PGresult* result, PGconn* conn) {
    const char* sqlstate = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (sqlstate == nullptr || (conn != nullptr && PQstatus(conn) == CONNECTION_BAD)) {
        std::string_view why = trim_newline_(conn ? PQerrorMessage(conn) : "");
        return records.set(ora::kEndOfChannel,
                           "end-of-file on communication channel" +
                               (why.empty() ? std::string() : " (" + std::string(why) + ")"));
    }
    std::string_view message = primary ? primary : "";
    sb4 code = ora_code_for_sqlstate(sqlstate, message);
    if (code >= 20000 && code <= 20999 && raised_ora_code_(message) == code) {
        // The raiser wrote the whole "ORA-2nnnn: text" itself.
        std::string_view text = message.substr(9);
        if (!text.empty() && text.front() == ':') text.remove_prefix(1);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        return records.set(code, text);
    }
    if (code == kUnmapped_)
        return records.set(code, "data cartridge error: " + std::string(message) + " (SQLSTATE " + sqlstate + ")");
    return records.set(code, message);
}

void log_logon_failure(std::string_view detail) noexcept {
    static std::atomic<int64_t> next_report_ns{0};
    static std::atomic<uint32_t> unreported{0};
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t due = next_report_ns.load();
    const int64_t next = now + int64_t{kLogonReportGapSec} * 1000000000;
    if (now < due || !next_report_ns.compare_exchange_strong(due, next)) {
        unreported.fetch_add(1);
        return;
    }
    // One line of printable text, bounded whatever the server or peer sent.
    char line[512];
    int prefix = std::snprintf(line, sizeof line, "zrgw OCI: logon failed (%u more since the last report): ",
                               unreported.exchange(0));
    size_t n = static_cast<size_t>(prefix);
    for (char c : trim_newline_(detail)) {
        if (n + 1 >= sizeof line) break;
        line[n++] = (c >= 0x20 && c < 0x7F) ? c : ' ';
    }
    line[n] = '\0';
    zr_event_report(ZR_EVENT_WARNING, 0, line);
}

}  // namespace oci
