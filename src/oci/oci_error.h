/*
 * Error records of error and environment handles, and the map from
 * PostgreSQL's SQLSTATE to Oracle error numbers.
 *
 * Every OCI call that takes an error handle clears it first and, when it
 * fails, leaves one record "ORA-nnnnn: text" that OCIErrorGet reads back.
 * Record texts are kept in UTF-8 and converted to the environment's
 * character set when read.
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "oci/oci.h"

namespace oci {

struct ErrorRecord {
    sb4 code;
    std::string text;   // "ORA-nnnnn: message", UTF-8
};

class ErrorRecords {
public:
    void clear() { records_.clear(); }
    // Replaces the records with one "ORA-<code>: <message>" and returns OCI_ERROR.
    sword set(sb4 code, std::string_view message);
    // The same, returning OCI_SUCCESS_WITH_INFO: a warning.
    sword warn(sb4 code, std::string_view message);
    // Puts "ORA-<code>: <message>" in front of the records, the ones there
    // becoming its cause; returns OCI_ERROR.
    sword prepend(sb4 code, std::string_view message);
    const std::vector<ErrorRecord>& records() const { return records_; }

private:
    std::vector<ErrorRecord> records_;
};

// The Oracle number of a server error, from its SQLSTATE (and, for errors
// raised by PL/pgSQL with a leading "ORA-2nnnn", from the message).
sb4 ora_code_for_sqlstate(std::string_view sqlstate, std::string_view message);

// Fills `records` from a failed result; returns OCI_ERROR. A connection that
// broke becomes ORA-03113.
sword error_from_result(ErrorRecords& records, const PGresult* result, PGconn* conn);

// Writes why a logon failed (libpq's text: socket path, host, port) to the
// system's event log when an event source is registered: for the operator,
// never for the peer. Cut to one bounded line, and at most one line in
// kLogonReportGapSec, saying how many failures it stands for, so a peer
// guessing passwords cannot flood the log. Nothing goes to standard error.
inline constexpr int kLogonReportGapSec = 10;
void log_logon_failure(std::string_view detail) noexcept;

// Oracle numbers the layer itself raises.
namespace ora {
inline constexpr sb4 kInvalidCursor = 1001;
inline constexpr sb4 kCancelled = 1013;
inline constexpr const char* kCancelledText = "user requested cancel of current operation";
// The texts of refused datetimes, followed by what was refused.
inline const std::string kYearOutOfRangeText = "(full) year must be between -4713 and +9999, and not be 0: ";
inline const std::string kDayNotInMonthText = "date not valid for month specified: ";
inline constexpr sb4 kFetchOutOfSequence = 1002;
inline constexpr sb4 kNotAllBound = 1008;
inline constexpr sb4 kLoginDenied = 1017;
inline constexpr sb4 kBadVariable = 1036;
inline constexpr sb4 kTruncated = 1406;
inline constexpr sb4 kNumberOverflowInt = 1455;
inline constexpr sb4 kUnreasonableConversion = 1460;
inline constexpr sb4 kInvalidNumber = 1722;
inline constexpr sb4 kBadDateFormat = 1821;
inline constexpr sb4 kInvalidDate = 1858;
inline constexpr sb4 kDayNotInMonth = 1839;
inline constexpr sb4 kYearOutOfRange = 1841;
inline constexpr sb4 kInconsistentTypes = 932;
inline constexpr sb4 kInvalidSql = 900;
inline constexpr sb4 kUnimplemented = 3001;
inline constexpr sb4 kEndOfChannel = 3113;
inline constexpr sb4 kNotConnected = 3114;
inline constexpr sb4 kNoListener = 12541;
inline constexpr sb4 kUnknownService = 12514;
inline constexpr sb4 kInvalidHandleType = 24315;
inline constexpr sb4 kZeroIterations = 24333;
inline constexpr sb4 kTransactionIdTooLong = 24757;
inline constexpr sb4 kPrepareReadOnly = 24767;
inline constexpr sb4 kNumericOverflow = 1426;
inline constexpr sb4 kUnknownCharset = 12715;
inline constexpr sb4 kTransactionRolledBack = 2091;
inline constexpr sb4 kAttributeTooLong = 24960;
inline constexpr sb4 kNoServer = 24313;
inline constexpr sb4 kUnresolvedConnect = 12154;
inline constexpr sb4 kOutOfMemory = 4030;
inline constexpr sb4 kInternal = 600;
inline constexpr sb4 kNoTransaction = 24756;
inline constexpr sb4 kNotInSelectList = 1007;
inline constexpr sb4 kInvalidRowid = 1410;
inline constexpr sb4 kInvalidLocator = 22275;
inline constexpr sb4 kNullNoIndicator = 1405;
inline constexpr sb4 kNotAvailable = 1034;
inline constexpr sb4 kDatePictureEnds = 1830;

// The fixed texts of the logon errors: what a peer learns of a failed logon.
inline constexpr const char* kLoginDeniedText = "invalid username/password; logon denied";
inline constexpr const char* kNoListenerText = "TNS:no listener";
inline constexpr const char* kUnresolvedConnectText = "TNS:could not resolve the connect identifier specified";
inline constexpr const char* kUnknownServiceText =
    "TNS:listener does not currently know of service requested in connect descriptor";
}  // namespace ora

}  // namespace oci
