/*
 * Tests of the error catalogue: the integrity of the whole table (count,
 * order, names, classes, and every message format against its argument
 * signature, parsed here independently of the generator), the rows whose
 * texts are fixed exactly, the presence of every code the system names, and
 * the lookups by code and by name, including user codes and the end row.
 */
#include "common/sys/zr_err_info.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/sys/zr_err_codes.h"

namespace {

// The end row is not counted. The number equals the sum of the three kinds checked below: 3417 +
// 469 + 1 = 3887.
constexpr int32_t kRowCount = 3887;

// A view of the table itself, not a copy, so the address of a row here can be compared with the
// pointers the lookups return. The span stops before the end row, which lies directly after it.
std::span<const zr_err_info_t> real_rows() {
    int32_t count = 0;
    const zr_err_info_t* table = zr_err_info_table(&count);
    return {table, static_cast<size_t>(count)};
}

// The result is also added to int counters below, where true counts as 1.
bool starts_with(const char* text, std::string_view prefix) { return std::string_view(text).starts_with(prefix); }

// The argument signature as tokens; an unknown token yields "?" so the
// comparison with the format fails visibly.
std::vector<std::string> signature_tokens(std::string_view sig) {
    // These names stand in a signature as plain text, seven characters each, and mean 16-bit or
    // 64-bit integer arguments.
    static constexpr std::string_view kMacros[] = {"T16_FMT", "X16_FMT", "T64_FMT", "X64_FMT"};
    std::vector<std::string> tokens;
    while (!sig.empty()) {
        bool matched = false;
        // A macro name is tried before a single letter and is taken off whole. Read letter by
        // letter, "T64_FMT" would fall apart into seven unknown tokens.
        for (std::string_view macro : kMacros) {
            if (sig.starts_with(macro)) {
                tokens.emplace_back(macro);
                sig.remove_prefix(macro.size());
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // "sdd" becomes the tokens s, d, d. Only one character is removed for an unknown token as
        // well, so the loop always moves forward and ends.
        tokens.emplace_back(std::strchr("sduxc", sig.front()) != nullptr ? std::string(1, sig.front()) : "?");
        sig.remove_prefix(1);
    }
    return tokens;
}

// The printf conversions of a compiled format as signature tokens; a
// conversion no signature token stands for yields "?<conversion>".
std::vector<std::string> format_tokens(std::string_view fmt) {
    // The length modifier for 64-bit integers differs between platforms, such as "ld" or "lld".
    // Building the expected conversions from the standard macros lets the comparison follow the
    // platform.
    const std::string d64 = std::string("%") + PRId64, i64 = std::string("%") + PRIi64;
    const std::string x64 = std::string("%") + PRIx64, X64 = std::string("%") + PRIX64;
    std::vector<std::string> tokens;
    // The search starts again at pos each time. Every branch that stays in the loop moves pos past
    // what it has read, so no '%' is seen twice.
    for (size_t pos = 0; (pos = fmt.find('%', pos)) != std::string_view::npos;) {
        // "%%" prints a percent sign and takes no argument. Both characters are skipped, or the
        // second would be read as the start of a conversion: in "%%d" the d is plain text.
        if (fmt.substr(pos, 2) == "%%") {
            pos += 2;
            continue;
        }
        // Flags, width and precision do not change the argument's type and are passed over, so
        // "%-5d" counts as "%d". A '*' is not in the set: it takes an argument of its own and ends
        // up as the unknown token "?%*".
        size_t end = pos + 1;
        while (end < fmt.size() && std::strchr("-+ #0123456789.", fmt[end]) != nullptr) ++end;
        // Length modifiers are kept, because they do change the type of the argument: "%hd" and
        // "%d" are different tokens.
        size_t conv = end;
        while (conv < fmt.size() && std::strchr("hlLqjzt", fmt[conv]) != nullptr) ++conv;
        // The format ended before a conversion letter, as in "50%". The rest is recorded as an
        // unknown token, which no signature can match, and there is nothing left to scan.
        if (conv >= fmt.size()) {
            tokens.emplace_back("?" + std::string(fmt.substr(pos)));
            break;
        }
        // The conversion without flags, width and precision.
        std::string bare = "%" + std::string(fmt.substr(end, conv + 1 - end));
        // For these four conversions the signature token is the letter itself.
        if (bare == "%s" || bare == "%d" || bare == "%u" || bare == "%c") {
            tokens.emplace_back(bare.substr(1));
        } else if (bare == "%i") {
            // "%i" and "%d" print the same int argument in the same way, so they share one token.
            tokens.emplace_back("d");
        } else if (bare == "%x" || bare == "%X") {
            // Upper and lower case change only the digits printed, not the argument; the 16-bit
            // and 64-bit forms below treat case in the same way.
            tokens.emplace_back("x");
        } else if (bare == "%hd" || bare == "%hi") {
            tokens.emplace_back("T16_FMT");
        } else if (bare == "%hx" || bare == "%hX") {
            tokens.emplace_back("X16_FMT");
        } else if (bare == d64 || bare == i64) {
            // On a platform whose PRId64 is "ld", "%ld" matches here, while "%lld" falls through
            // to the unknown token.
            tokens.emplace_back("T64_FMT");
        } else if (bare == x64 || bare == X64) {
            tokens.emplace_back("X64_FMT");
        } else {
            // For example "%f" and "%p" end here, because a signature has no letter for a
            // floating-point or pointer argument.
            tokens.emplace_back("?" + bare);
        }
        // The scan continues after the conversion letter, so text that follows it directly, as in
        // "%ds", is not taken as part of it.
        pos = conv + 1;
    }
    return tokens;
}

// The expected part of a catalogue row, written out by hand so that a change in the table shows up
// as a difference. Cause, action, compat and class are not part of it; other tests look at compat
// and class.
struct GivenRow {
    int32_t code;
    const char* name;
    // One token for each message argument, in order: "sddd" means a string followed by three ints.
    // It is empty for a message without arguments.
    const char* argtypes;
    // The leading and trailing blanks belong to the text. Most messages start with one blank and
    // end with three, but "no error" has none and the network messages end in a newline.
    const char* msg;
    // Five characters, or an empty string for a row that has no state.
    const char* sqlstate;
};

// Rows whose signature, message and SQLSTATE are fixed exactly, blanks included.
constexpr GivenRow kGivenRows[] = {
    {0, "ERROR_NONE", "", "no error", "XXXXX"},
    {-3003, "ERROR_OUT_OF_PHYSICAL_MEM", "", " Out of memory (system memory).   ", "82100"},
    {-3005, "ERROR_BUF_NOT_ENOUGH", "", " Insufficient space in buffer.   ", "ERRCO"},
    {-3006, "ERROR_NOT_IMPLEMENTED", "", " Feature not yet implemented.   ", "ERRCO"},
    {-5005, "ERROR_DT_INVALID_DATE", "", " Invalid DATE value.   ", "22007"},
    {-5006, "ERROR_DT_INVALID_UNIT", "", " Invalid DATETIME unit type.   ", "22007"},
    {-5007, "ERROR_DT_INVALID_STR_LEN", "", " Invalid string length.   ", "22007"},
    {-5008, "ERROR_DT_INVALID_FSEC_PREC_SPECIFIED", "", " Invalid precision specified for fractions of a second.   ", "22007"},
    {-5009, "ERROR_DT_INPUT_STR_ENDS_BEFORE_CONVERT", "", " Input string is too short for DATE format.   ", "22007"},
    {-5010, "ERROR_DT_FMT_ENDS_BEFORE_CONVERT", "", " Format ends before the entire input string is converted.   ", "22007"},
    {-5011, "ERROR_DT_NOT_DATE_TOKEN", "", " Invalid DATE format.   ", "22007"},
    {-5012, "ERROR_DT_NOT_TIME_TOKEN", "", " Invalid TIME format.   ", "22007"},
    {-5013, "ERROR_DT_NOT_INPUT_TOKEN", "", " Specified format code cannot be used as input format.   ", "22007"},
    {-5014, "ERROR_DT_INVALID_FORMAT_TOKEN", "", " Specified format code is invalid.   ", "22007"},
    {-5024, "ERROR_DT_MONTH_CONFLICT_WITH_DDD", "", " Month conflicts with Julian date.   ", "22007"},
    {-5025, "ERROR_DT_DAY_CONFLICT_WITH_DDD", "", " Day of the month conflicts with Julian date.   ", "22007"},
    {-5026, "ERROR_DT_HOUR_CONFLICT_WITH_SSSSS", "", " Hour of the day conflicts with seconds in the day.   ", "22007"},
    {-5027, "ERROR_DT_MIN_CONFLICT_WITH_SSSSS", "", " Minutes of the hour conflicts with seconds in the day.   ", "22007"},
    {-5028, "ERROR_DT_SEC_CONFLICT_WITH_SSSSS", "", " Seconds of the minute conflicts with seconds in the day.   ", "22007"},
    {-5039, "ERROR_DT_SYYY_WITH_AD_BC", "", " Signed year cannot be used with AD/BC.   ", "22007"},
    {-5040, "ERROR_DT_HH24_WITH_AM_PM", "", " HH24 cannot be used with AM/PM.   ", "22007"},
    {-5041, "ERROR_DT_INVALID_FRACTION_FMT", "", " Invalid precision specified for fractions of a second.   ", "22007"},
    {-5042, "ERROR_DT_INVALID_DIGIT_INPUT", "", " Invalid decimal input.   ", "22007"},
    {-5045, "ERROR_DT_ONLY_TIME_FMT_OMMITTED", "", " Only TIME format can be omitted.   ", "22007"},
    {-5048, "ERROR_DT_TOO_MANY_TRUNC_FMT", "", " Too many truncation format specifiers.   ", "22007"},
    {-5049, "ERROR_DT_TOO_MANY_ROUND_FMT", "", " Too many round-up format specifiers.   ", "22007"},
    {-5050, "ERROR_INVALID_USE_OF_ESCCHAR", "", " Invalid use of the escape character.   ", "ERRDT"},
    {-5052, "ERROR_INVALID_STR_SEQ", "", " Invalid string sequence.   ", "ERRDT"},
    {-5053, "ERROR_INVALID_UNICODE", "", " Invalid Unicode.   ", "ERRDT"},
    {-5056, "ERROR_ITV_INVALID_INPUT_STR", "", " Invalid input string for INTERVAL.   ", "22006"},
    {-5057, "ERROR_ITV_INVALID_PREC_INPUT", "", " Invalid input precision for interval.   ", "22006"},
    {-5059, "ERROR_ITV_INVALID_FMT", "", " Invalid INTERVAL format.   ", "22006"},
    {-5060, "ERROR_ITV_INVALID_MONTH_RANGE", "", " Month value is out of range.   ", "22003"},
    {-5061, "ERROR_ITV_INVALID_HOUR_RANGE", "", " Hour value is out of range.   ", "22003"},
    {-5062, "ERROR_ITV_INVALID_MINUTE_RANGE", "", " Minutes value is out of range.   ", "22003"},
    {-5063, "ERROR_ITV_INVALID_SECOND_RANGE", "", " Seconds value is out of range.   ", "22003"},
    {-5064, "ERROR_ITV_EXCEEDS_PRECISION", "", " INTERVAL exceeds given precision value.   ", "22015"},
    {-5065, "ERROR_ITV_DIVIDE_BY_ZERO", "", " Divide by zero error.   ", "22012"},
    {-5067, "ERROR_NUMBER_OUTPUT_TRUNCATED", "", " Output was altered or truncated to fit into buffer, resulting in a possible loss of precision.   ", "ERRDT"},
    {-5068, "ERROR_NUMBER_OVERFLOW", "", " Overflow error.   ", "ERRDT"},
    {-5069, "ERROR_NUMBER_UNDERFLOW", "", " Underflow error.   ", "ERRDT"},
    {-5070, "ERROR_NUMBER_DIVIDE_BY_ZERO", "", " Divide by zero error.   ", "22012"},
    {-5072, "ERROR_NUMBER_CONVERSION_FAILED", "", " Failure converting NUMBER to or from a native type.   ", "ERRDT"},
    {-5073, "ERROR_NUMBER_INVALID_ARGUMENT", "", " Invalid NUMBER provided for the operation.   ", "ERRDT"},
    {-5074, "ERROR_NUMBER_INVALID_NUMBER", "", " Given string does not represent a number in proper format.   ", "ERRDT"},
    {-5075, "ERROR_NUMBER_INVALID_FORMAT", "", " Invalid format string.   ", "ERRDT"},
    {-5087, "ERROR_ITV_INVALID_DAY_RANGE", "", " The date value is out of range.   ", "22003"},
    {-5088, "ERROR_DT_NUMERIC_DIGITS_MISMATCH", "", " Numeric digits are not matched.   ", "22007"},
    {-5089, "ERROR_DT_PUNC_CHAR_MISMATCH", "", " Punctuation characters are not matched.   ", "22007"},
    {-5091, "ERROR_DT_NOT_TIMEZONE_TOKEN", "", " Invalid timezone format.   ", "22007"},
    {-5096, "ERROR_DT_TZR_CONFLICT_WITH_TZH", "", " TZR/TZD format conflicts with TZH/TZM format.   ", "22007"},
    {-5097, "ERROR_DT_TZH_CONFLICT_WITH_TZR", "", " TZH/TZM format conflicts with TZR/TZD format.   ", "22007"},
    {-5098, "ERROR_DT_INVALID_UTC_HOUR", "", " Invalid hour value of UTC offset.   ", "22007"},
    {-5099, "ERROR_DT_INVALID_UTC_MINUTE", "", " Invalid minute value of UTC offset.   ", "22007"},
    {-5100, "ERROR_DT_INVALID_UTC_SECOND", "", " Invalid second value of UTC offset.   ", "22007"},
    {-5103, "ERROR_DT_INVALID_TZ_OFFSET", "", " Invalid timezone offset.   ", "22007"},
    {-5104, "ERROR_DT_INVALID_TZ_REGION", "", " Invalid timezone region value.   ", "22007"},
    {-5109, "ERROR_DT_INVALID_TZD_INPUT", "", " Invalid timezone abbreviation value.   ", "22007"},
    {-5110, "ERROR_DT_INVALID_DST_PERIOD", "", " Invalid date/time period according to the daylight saving time rule.   ", "22008"},
    {-5111, "ERROR_NUMBER_EXCEEDS_PRECISION2", "sdd", " NUMBER exceeds given precision. (n:%s, p:%d, s:%d)   ", "22003"},
    {-5112, "ERROR_DT_FMT_ALREADY_UPDATED", "s", " Duplicated '%s' format exists.   ", "22007"},
    {-5113, "ERROR_DT_INVALID_DT_INPUT", "sss", " Invalid %s value '%s'. (%s)   ", "22007"},
    {-5114, "ERROR_DT_OUT_OF_RANGE_DT_INPUT", "sddd", " Invalid %s value '%d': must be an integer between %d and %d.   ", "22007"},
    {-7189, "ERROR_DDL_REPLACE_OBJTYPE", "ss", " Unable to replace '%s.%s': object is of a different type.   ", "72000"},
    {-10007, "ERROR_EXEC_CONSTRAINT_UNIQUE", "ss", " UNIQUE constraint violation ('%s'.'%s').   ", "23000"},
    {-11035, "ERROR_EXP_INVALID_NLS_PARAM", "", " Invalid NLS parameter exists in SQL function.   ", "ERREX"},
    {-12040, "ERROR_STMT_CANCEL", "", " Statement canceled.   ", "ERRFR"},
    {-15086, "ERROR_PSM_USER_DEFINED", "", " User-defined exception.   ", "ERRPS"},
    {-15098, "ERROR_PSM_ACCESS_INTO_NULL", "", " Variable has not been initialized.   ", "ERRPS"},
    {-15099, "ERROR_PSM_CASE_NOT_FOUND", "", " Missing case statement.   ", "ERRPS"},
    {-15100, "ERROR_PSM_COLLECTION_IS_NULL", "", " Table or array has not been initialized.   ", "ERRPS"},
    {-15101, "ERROR_PSM_CURSOR_ALREADY_OPEN", "", " Cursor is already open.   ", "ERRPS"},
    {-15102, "ERROR_PSM_INVALID_CURSOR", "", " Invalid cursor operation.   ", "ERRPS"},
    {-15103, "ERROR_PSM_LOGIN_DENIED", "", " Invalid user ID or password.   ", "ERRPS"},
    {-15104, "ERROR_PSM_NO_DATA_FOUND", "", " No matching data found.   ", "ERRPS"},
    {-15105, "ERROR_PSM_NOT_LOGGED_ON", "", " Not logged on to server.   ", "ERRPS"},
    {-15106, "ERROR_PSM_PROGRAM_ERROR", "", " Internal error.   ", "ERRPS"},
    {-15107, "ERROR_PSM_ROWTYPE_MISMATCH", "", " Row type mismatch.   ", "ERRPS"},
    {-15108, "ERROR_PSM_SELF_IS_NULL", "", " SELF has not been initialized.   ", "ERRPS"},
    {-15109, "ERROR_PSM_STORAGE_ERROR", "", " Memory error.   ", "ERRPS"},
    {-15110, "ERROR_PSM_SUBSCRIPT_BEYOND_COUNT", "", " Subscript is out of range.   ", "ERRPS"},
    {-15111, "ERROR_PSM_SUBSCRIPT_OUTSIDE_LIMIT", "", " Subscript is out of range.   ", "ERRPS"},
    {-15112, "ERROR_PSM_SYS_INVALID_ROWID", "", " Invalid ROWID.   ", "ERRPS"},
    {-15113, "ERROR_PSM_TIMEOUT_ON_RESOURCE", "", " Resource timeout.   ", "ERRPS"},
    {-15114, "ERROR_PSM_TOO_MANY_ROWS", "", " Too many rows returned.   ", "ERRPS"},
    {-15115, "ERROR_PSM_VALUE_ERROR", "", " Invalid value.   ", "ERRPS"},
    {-15116, "ERROR_PSM_USER_RAISE_APPLICATION", "s", " %s.   ", "ERRPS"},
    {-18007, "ERROR_SYSCALL_MKDIR", "ss", " mkdir('%s') failed -- %s.   ", ""},
    {-18017, "ERROR_IO", "", " Unknown I/O error.   ", ""},
    {-18019, "ERROR_IO_SOCKET_TIMEOUT", "", " Socket I/O timeout.   ", ""},
    {-130001, "ERROR_GW_INVALID_PROTOCOL", "", " Invalid protocol.   ", "ERRGW"},
    {-130005, "ERROR_GW_AUTHENTFICATION_FAILED", "", " Authentication failed.   ", "ERRGW"},
    {-130006, "ERROR_GW_CURSOR_OPEN_FAILED", "", " Failed to open cursor.   ", "ERRGW"},
    {-130009, "ERROR_GW_TARGET_DB_ERROR", "s", " Remote DBMS system(target DB) connected to the DBMS server returned the message: %s.   ", "ERRGW"},
    {-130010, "ERROR_GW_SUCESS", "s", " Successful completion message received from DB system: %s.   ", "ERRGW"},
    {-130015, "ERROR_GW_RIGHT_TRUNCATION", "s", " String data was right truncated in DB system: %s.   ", "ERRGW"},
    {-130022, "ERROR_GW_NO_DATA", "s", " No matching data found in DB system: %s.   ", "ERRGW"},
    {-130039, "ERROR_GW_NOT_SUPP_FEATURE", "s", " Feature not supported in DB system: %s.   ", "ERRGW"},
    {-130041, "ERROR_GW_CARDINAL_VIOLATION", "s", " Cardinality violation in DB system: %s.   ", "ERRGW"},
    {-130044, "ERROR_GW_NO_INDICATOR", "s", " Data exception in DB system: null value - no indicator parameter %s.   ", "ERRGW"},
    {-130045, "ERROR_GW_NUM_OUT_OF_RANGE", "s", " Data exception in DB system: numeric value out of range %s.   ", "ERRGW"},
    {-130048, "ERROR_GW_DATE_TIME_OVERFLOW", "s", " Data exception in DB system: date-time field overflow %s.   ", "ERRGW"},
    {-130054, "ERROR_GW_INVALID_ESCAPE_CHAR", "s", " Data exception in DB system: invalid escape character %s.   ", "ERRGW"},
    {-130056, "ERROR_GW_INDICATOR_OVERFLOW", "s", " Data exception in DB system: indicator overflow %s.   ", "ERRGW"},
    {-130057, "ERROR_GW_INVAILD_PARAM_VALUE", "s", " Data exception in DB system: invalid parameter value %s.   ", "ERRGW"},
    {-130058, "ERROR_GW_UNTERMINATED_C_STR", "s", " Data exception in DB system: unterminated C string %s.   ", "ERRGW"},
    {-130059, "ERROR_GW_INVAILD_ESCAPE_SEQ", "s", " Data exception in DB system: invalid escape sequence %s.   ", "ERRGW"},
    {-130062, "ERROR_GW_INTEGRITY_ERROR", "s", " Integrity constraint violation in DB system: %s.   ", "ERRGW"},
    {-130063, "ERROR_GW_INVAILD_CURSOR_STATE", "s", " Invalid cursor state in DB system: %s.   ", "ERRGW"},
    {-130080, "ERROR_GW_TRANSACTION_ROLLBACK_ERROR", "s", " Transaction rollback error in DB system: %s.   ", "ERRGW"},
    {-130084, "ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION", "s", " Syntax error or access rule violation in DB system: %s.   ", "ERRGW"},
    {-130085, "ERROR_GW_CHECK_OPTION_VIOLATION", "s", " WITH CHECK option violation in DB system: %s.   ", "ERRGW"},
    {-130086, "ERROR_GW_ORA_SYSTEM_ERROR", "s", " Oracle system error: %s.   ", "ERRGW"},
    {-130087, "ERROR_GW_ORA_RESOURCE_ERROR", "s", " Oracle resource error: %s.   ", "ERRGW"},
    {-130088, "ERROR_GW_ORA_SERVER_AND_PROCESS_ERROR", "s", " Oracle multi-threaded server or detached process error: %s.   ", "ERRGW"},
    {-130089, "ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR", "s", " Oracle XA protocol or two-task interface error: %s.   ", "ERRGW"},
    {-130090, "ERROR_GW_ORA_DB_FILE_ERROR", "s", " Oracle control file, database file, redo file, archival recovery, or media recovery error: %s.   ", "ERRGW"},
    {-130091, "ERROR_GW_ORA_PL_SQL_ERROR", "s", " Oracle PL/SQL error: %s.   ", "ERRGW"},
    {-130092, "ERROR_GW_ORA_SQL_NET_ERROR", "s", " Oracle SQL*Net driver error: %s.   ", "ERRGW"},
    {-130094, "ERROR_GW_ORA_SQL_CONNECT_ERROR", "s", " Oracle SQL*Connect error: %s.   ", "ERRGW"},
    {-130095, "ERROR_GW_ORA_EXECUTE_ERROR", "s", " SQL phase execution error: %s.   ", "ERRGW"},
    {-130096, "ERROR_GW_NOT_SUPPORTTED_DATA_TYPE", "", " Unsupported datatype in table.   ", "ERRGW"},
    {-130099, "ERROR_GW_2PC_TXN_PREPARE_FAILED", "", " Global transaction cannot be prepared.   ", "ERRGW"},
    {-130104, "ERROR_GW_DUPLICATED_CONNECT_REQUEST", "", " New connection has been requested, although connection is already established.   ", "ERRGW"},
    {-130107, "ERROR_GW_ALLOC_ENV_FAILED", "", " Failed to allocate the environment handle.   ", "ERRGW"},
    {-130108, "ERROR_GW_INVALID_LONG_POSITION", "", " Invalid LONG column position.   ", "ERRGW"},
    {-220014, "STDOUT_COMMON_PRINT_STRING_1", "s", "Create directory fail cascade: %s\n", ""},
    {-220015, "STDOUT_COMMON_PRINT_STRING_2", "sds", "Failure to create directory: %s (%d:%s)\n", ""},
    {-519001, "ERROR_NETWORK_INVALID_IP_VERSION", "d", " Fuction zr_network_get_protocol_family() failed. (%d)\n", ""},
    {-519002, "ERROR_NETWORK_GETADDRINFO", "d", " Fuction getaddrinfo() failed. (%d)\n", ""},
    {-519003, "ERROR_NETWORK_SOCKET", "d", " Fuction socket() failed. (%d)\n", ""},
    {-519006, "ERROR_NETWORK_CONNECT", "d", " Fuction connect() failed. (%d)\n", ""},
    {-519009, "ERROR_NETWORK_SETSOCKOPT", "d", " Fuction setsockopt() failed. (%d)\n", ""},
    {-519010, "ERROR_NETWORK_BIND", "d", " Fuction bind() failed. (%d)\n", ""},
    {-519011, "ERROR_NETWORK_LISTEN", "d", " Fuction listen() failed. (%d)\n", ""},
    {-519013, "ERROR_NETWORK_SET_SOCK_NONBLOCK", "d", " Failed to set sockect nonblock. (%d)\n", ""},
    {-519014, "ERROR_NETWORK_SET_SOCK_BLOCK", "d", " Failed to set sockect block. (%d)\n", ""},
    {-519015, "ERROR_NETWORK_CONNECT_GETSOCKOPT", "d", " Fuction getsockopt() return error. (%d)\n", ""},
    {-630004, "ERROR_GW_CONN_CLOSED", "", " Connection to DBMS server is closed.", "ERRGW"},
};

// A pair made by one macro from one word, so that the value in the code header and the name in the
// catalogue can be checked against each other.
struct NamedCode {
    int32_t code;
    const char* name;
};

// Every code that the system raises, tests or documents by name, as the
// code header names it: each must be the catalogue's row of that name.
#define NAMED(code) {code, #code}
// NAMED(ERROR_IO) becomes {ERROR_IO, "ERROR_IO"}. A name the header lacks stops the build, and one
// the catalogue lacks fails the test. Names are compared letter by letter, so a spelling such as
// ERROR_GW_SUCESS has to stay the same in the header, in the catalogue and here.
constexpr NamedCode kNamedCodes[] = {
    NAMED(ERROR_NONE),
    NAMED(ERROR_OUT_OF_PHYSICAL_MEM),
    NAMED(ERROR_BUF_NOT_ENOUGH),
    NAMED(ERROR_NOT_IMPLEMENTED),
    NAMED(ERROR_DT_INVALID_DATE),
    NAMED(ERROR_DT_INVALID_UNIT),
    NAMED(ERROR_DT_INVALID_STR_LEN),
    NAMED(ERROR_DT_INVALID_FSEC_PREC_SPECIFIED),
    NAMED(ERROR_DT_INPUT_STR_ENDS_BEFORE_CONVERT),
    NAMED(ERROR_DT_FMT_ENDS_BEFORE_CONVERT),
    NAMED(ERROR_DT_NOT_DATE_TOKEN),
    NAMED(ERROR_DT_NOT_TIME_TOKEN),
    NAMED(ERROR_DT_NOT_INPUT_TOKEN),
    NAMED(ERROR_DT_INVALID_FORMAT_TOKEN),
    NAMED(ERROR_DT_MONTH_CONFLICT_WITH_DDD),
    NAMED(ERROR_DT_DAY_CONFLICT_WITH_DDD),
    NAMED(ERROR_DT_HOUR_CONFLICT_WITH_SSSSS),
    NAMED(ERROR_DT_MIN_CONFLICT_WITH_SSSSS),
    NAMED(ERROR_DT_SEC_CONFLICT_WITH_SSSSS),
    NAMED(ERROR_DT_SYYY_WITH_AD_BC),
    NAMED(ERROR_DT_HH24_WITH_AM_PM),
    NAMED(ERROR_DT_INVALID_FRACTION_FMT),
    NAMED(ERROR_DT_INVALID_DIGIT_INPUT),
    NAMED(ERROR_DT_ONLY_TIME_FMT_OMMITTED),
    NAMED(ERROR_DT_TOO_MANY_TRUNC_FMT),
    NAMED(ERROR_DT_TOO_MANY_ROUND_FMT),
    NAMED(ERROR_INVALID_USE_OF_ESCCHAR),
    NAMED(ERROR_INVALID_STR_SEQ),
    NAMED(ERROR_INVALID_UNICODE),
    NAMED(ERROR_ITV_INVALID_INPUT_STR),
    NAMED(ERROR_ITV_INVALID_PREC_INPUT),
    NAMED(ERROR_ITV_INVALID_FMT),
    NAMED(ERROR_ITV_INVALID_MONTH_RANGE),
    NAMED(ERROR_ITV_INVALID_HOUR_RANGE),
    NAMED(ERROR_ITV_INVALID_MINUTE_RANGE),
    NAMED(ERROR_ITV_INVALID_SECOND_RANGE),
    NAMED(ERROR_ITV_EXCEEDS_PRECISION),
    NAMED(ERROR_ITV_DIVIDE_BY_ZERO),
    NAMED(ERROR_NUMBER_OUTPUT_TRUNCATED),
    NAMED(ERROR_NUMBER_OVERFLOW),
    NAMED(ERROR_NUMBER_UNDERFLOW),
    NAMED(ERROR_NUMBER_DIVIDE_BY_ZERO),
    NAMED(ERROR_NUMBER_CONVERSION_FAILED),
    NAMED(ERROR_NUMBER_INVALID_ARGUMENT),
    NAMED(ERROR_NUMBER_INVALID_NUMBER),
    NAMED(ERROR_NUMBER_INVALID_FORMAT),
    NAMED(ERROR_ITV_INVALID_DAY_RANGE),
    NAMED(ERROR_DT_NUMERIC_DIGITS_MISMATCH),
    NAMED(ERROR_DT_PUNC_CHAR_MISMATCH),
    NAMED(ERROR_DT_NOT_TIMEZONE_TOKEN),
    NAMED(ERROR_DT_TZR_CONFLICT_WITH_TZH),
    NAMED(ERROR_DT_TZH_CONFLICT_WITH_TZR),
    NAMED(ERROR_DT_INVALID_UTC_HOUR),
    NAMED(ERROR_DT_INVALID_UTC_MINUTE),
    NAMED(ERROR_DT_INVALID_UTC_SECOND),
    NAMED(ERROR_DT_INVALID_TZ_OFFSET),
    NAMED(ERROR_DT_INVALID_TZ_REGION),
    NAMED(ERROR_DT_INVALID_TZD_INPUT),
    NAMED(ERROR_DT_INVALID_DST_PERIOD),
    NAMED(ERROR_NUMBER_EXCEEDS_PRECISION2),
    NAMED(ERROR_DT_FMT_ALREADY_UPDATED),
    NAMED(ERROR_DT_INVALID_DT_INPUT),
    NAMED(ERROR_DT_OUT_OF_RANGE_DT_INPUT),
    NAMED(ERROR_DDL_REPLACE_OBJTYPE),
    NAMED(ERROR_EXEC_CONSTRAINT_UNIQUE),
    NAMED(ERROR_EXP_INVALID_NLS_PARAM),
    NAMED(ERROR_STMT_CANCEL),
    NAMED(ERROR_PSM_USER_DEFINED),
    NAMED(ERROR_PSM_ACCESS_INTO_NULL),
    NAMED(ERROR_PSM_CASE_NOT_FOUND),
    NAMED(ERROR_PSM_COLLECTION_IS_NULL),
    NAMED(ERROR_PSM_CURSOR_ALREADY_OPEN),
    NAMED(ERROR_PSM_INVALID_CURSOR),
    NAMED(ERROR_PSM_LOGIN_DENIED),
    NAMED(ERROR_PSM_NO_DATA_FOUND),
    NAMED(ERROR_PSM_NOT_LOGGED_ON),
    NAMED(ERROR_PSM_PROGRAM_ERROR),
    NAMED(ERROR_PSM_ROWTYPE_MISMATCH),
    NAMED(ERROR_PSM_SELF_IS_NULL),
    NAMED(ERROR_PSM_STORAGE_ERROR),
    NAMED(ERROR_PSM_SUBSCRIPT_BEYOND_COUNT),
    NAMED(ERROR_PSM_SUBSCRIPT_OUTSIDE_LIMIT),
    NAMED(ERROR_PSM_SYS_INVALID_ROWID),
    NAMED(ERROR_PSM_TIMEOUT_ON_RESOURCE),
    NAMED(ERROR_PSM_TOO_MANY_ROWS),
    NAMED(ERROR_PSM_VALUE_ERROR),
    NAMED(ERROR_PSM_USER_RAISE_APPLICATION),
    NAMED(ERROR_SYSCALL_MKDIR),
    NAMED(ERROR_IO),
    NAMED(ERROR_IO_SOCKET_TIMEOUT),
    NAMED(ERROR_PSMUSER),
    NAMED(ERROR_GW_INVALID_PROTOCOL),
    NAMED(ERROR_GW_AUTHENTFICATION_FAILED),
    NAMED(ERROR_GW_CURSOR_OPEN_FAILED),
    NAMED(ERROR_GW_TARGET_DB_ERROR),
    NAMED(ERROR_GW_SUCESS),
    NAMED(ERROR_GW_RIGHT_TRUNCATION),
    NAMED(ERROR_GW_NO_DATA),
    NAMED(ERROR_GW_NOT_SUPP_FEATURE),
    NAMED(ERROR_GW_CARDINAL_VIOLATION),
    NAMED(ERROR_GW_NO_INDICATOR),
    NAMED(ERROR_GW_NUM_OUT_OF_RANGE),
    NAMED(ERROR_GW_DATE_TIME_OVERFLOW),
    NAMED(ERROR_GW_INVALID_ESCAPE_CHAR),
    NAMED(ERROR_GW_INDICATOR_OVERFLOW),
    NAMED(ERROR_GW_INVAILD_PARAM_VALUE),
    NAMED(ERROR_GW_UNTERMINATED_C_STR),
    NAMED(ERROR_GW_INVAILD_ESCAPE_SEQ),
    NAMED(ERROR_GW_INTEGRITY_ERROR),
    NAMED(ERROR_GW_INVAILD_CURSOR_STATE),
    NAMED(ERROR_GW_TRANSACTION_ROLLBACK_ERROR),
    NAMED(ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION),
    NAMED(ERROR_GW_CHECK_OPTION_VIOLATION),
    NAMED(ERROR_GW_ORA_SYSTEM_ERROR),
    NAMED(ERROR_GW_ORA_RESOURCE_ERROR),
    NAMED(ERROR_GW_ORA_SERVER_AND_PROCESS_ERROR),
    NAMED(ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR),
    NAMED(ERROR_GW_ORA_DB_FILE_ERROR),
    NAMED(ERROR_GW_ORA_PL_SQL_ERROR),
    NAMED(ERROR_GW_ORA_SQL_NET_ERROR),
    NAMED(ERROR_GW_ORA_SQL_CONNECT_ERROR),
    NAMED(ERROR_GW_ORA_EXECUTE_ERROR),
    NAMED(ERROR_GW_NOT_SUPPORTTED_DATA_TYPE),
    NAMED(ERROR_GW_2PC_TXN_PREPARE_FAILED),
    NAMED(ERROR_GW_DUPLICATED_CONNECT_REQUEST),
    NAMED(ERROR_GW_ALLOC_ENV_FAILED),
    NAMED(ERROR_GW_INVALID_LONG_POSITION),
    NAMED(STDOUT_COMMON_PRINT_STRING_1),
    NAMED(STDOUT_COMMON_PRINT_STRING_2),
    NAMED(ERROR_NETWORK_INVALID_IP_VERSION),
    NAMED(ERROR_NETWORK_GETADDRINFO),
    NAMED(ERROR_NETWORK_SOCKET),
    NAMED(ERROR_NETWORK_CONNECT),
    NAMED(ERROR_NETWORK_SETSOCKOPT),
    NAMED(ERROR_NETWORK_BIND),
    NAMED(ERROR_NETWORK_LISTEN),
    NAMED(ERROR_NETWORK_SET_SOCK_NONBLOCK),
    NAMED(ERROR_NETWORK_SET_SOCK_BLOCK),
    NAMED(ERROR_NETWORK_CONNECT_GETSOCKOPT),
    NAMED(ERROR_GW_CONN_CLOSED),
    NAMED(ERROR_JEPA_INVALID_PARAMETER_INFO),
};
#undef NAMED

// The result is dereferenced without a check, so the row must be in the table. It is also one of
// the rows given above, and its absence would be reported there by name.
const zr_err_info_t& psm_user_raise_row() { return *zr_err_info_find(ERROR_PSM_USER_RAISE_APPLICATION); }

}  // namespace

TEST(ErrInfoCatalogue, HoldsEveryRowOnceByKind) {
    auto rows = real_rows();
    // The exact number has to be raised or lowered together with the table whenever a row is added
    // or removed, as do the counts by kind below.
    ASSERT_EQ(static_cast<int32_t>(rows.size()), kRowCount);
    int errors = 0, stdouts = 0, warnings = 0;
    std::set<std::string_view> names;
    for (const auto& row : rows) {
        errors += starts_with(row.name, "ERROR_");
        stdouts += starts_with(row.name, "STDOUT_");
        warnings += starts_with(row.name, "WARNING_");
        // The second part of insert's result is false when the name is already in the set. The set
        // holds views of the names in the table, which outlives it.
        EXPECT_TRUE(names.insert(row.name).second) << "duplicate name " << row.name;
    }
    // A name with none of the three prefixes would be counted nowhere, and the sum would then fall
    // short of the row count.
    EXPECT_EQ(errors, 3417);
    EXPECT_EQ(stdouts, 469);
    EXPECT_EQ(warnings, 1);
}

TEST(ErrInfoCatalogue, CodesDescendStrictlyFromNoneToLastRowThenEndRow) {
    auto rows = real_rows();
    EXPECT_EQ(rows.front().code, ERROR_NONE);
    // The last real row has the lowest code. A new row with a lower code changes this line, the
    // name below it, and the tests that use -650008 as the first code past the table.
    EXPECT_EQ(rows.back().code, -650007);
    EXPECT_STREQ(rows.back().name, "ERROR_JEPA_INVALID_PARAMETER_INFO");
    for (size_t i = 1; i < rows.size(); ++i) {
        // Strictly less also rules out two rows with the same code. The check is fatal, so one
        // misplaced row does not bring a message for every row after it.
        ASSERT_LT(rows[i].code, rows[i - 1].code) << "at row " << i << " " << rows[i].name;
    }
    // One step past the span, which is still inside the table, because the end row is stored there
    // although the count leaves it out.
    const zr_err_info_t& end = rows.data()[rows.size()];
    // The smallest 32-bit value is below every real code, so the end row keeps the descending
    // order.
    EXPECT_EQ(end.code, INT32_MIN);
    EXPECT_STREQ(end.name, "ZR_ERR_END_OF_INFO");
    // The signature is the text "NULL", while message, cause and action are null pointers. Code
    // that formats a message must therefore never be handed this row.
    EXPECT_STREQ(end.argtypes, "NULL");
    EXPECT_EQ(end.msg, nullptr);
    EXPECT_EQ(end.cause, nullptr);
    EXPECT_EQ(end.action, nullptr);
    EXPECT_STREQ(end.sqlstate, "NOSQS");
    EXPECT_EQ(end.compat, -9999);
    EXPECT_EQ(end.err_class, 0);
}

TEST(ErrInfoCatalogue, ClassFollowsCodeAndKind) {
    for (const auto& row : real_rows()) {
        // The code is tested first: -519010 and -630004 are in class 2 whatever their names say.
        // Above -500000 only WARNING_TEST has class 1, and the rest have class 3, STDOUT_ rows
        // such as -220014 included.
        int32_t expected = row.code <= -500000 ? 2 : std::string_view(row.name) == "WARNING_TEST" ? 1 : 3;
        EXPECT_EQ(row.err_class, expected) << row.code << " " << row.name;
    }
}

TEST(ErrInfoCatalogue, EveryMessageTakesExactlyTheArgumentsOfItsSignature) {
    for (const auto& row : real_rows()) {
        // The three texts must be present even where they are empty. These checks are fatal
        // because format_tokens would read through a null message.
        ASSERT_NE(row.msg, nullptr) << row.name;
        ASSERT_NE(row.cause, nullptr) << row.name;
        ASSERT_NE(row.action, nullptr) << row.name;
        // A printf-style call reads its arguments by the format alone, so a row whose format and
        // signature differ would read the wrong types or too many values. For "sdd", the message
        // "(n:%s, p:%d, s:%d)" gives s, d, d and matches in number, type and order.
        EXPECT_EQ(format_tokens(row.msg), signature_tokens(row.argtypes))
            << row.code << " " << row.name << " \"" << row.msg << "\"";
        size_t state_len = std::strlen(row.sqlstate);
        EXPECT_TRUE(state_len == 0 || state_len == 5) << row.name << " \"" << row.sqlstate << "\"";
    }
}

TEST(ErrInfoCatalogue, FormatParserRejectsWhatNoSignatureTokenStandsFor) {
    // The parser above is the oracle of the previous test; check it catches
    // the mismatches it exists for.
    EXPECT_EQ(format_tokens(" %s %-5d %%d %X %c %u "), (std::vector<std::string>{"s", "d", "x", "c", "u"}));
    EXPECT_EQ(format_tokens("%hd %hx %" PRId64 " %" PRIx64),
              (std::vector<std::string>{"T16_FMT", "X16_FMT", "T64_FMT", "X64_FMT"}));
    // "%f" and "%p" are complete but unknown, while the last '%' has no conversion letter at all;
    // each of them leaves a visible "?" token.
    EXPECT_EQ(format_tokens("%f %p 50%"), (std::vector<std::string>{"?%f", "?%p", "?%"}));
    // Macro names and letters can follow each other without a separator, and each macro still has
    // to come out as one token.
    EXPECT_EQ(signature_tokens("sT64_FMTdX16_FMT"), (std::vector<std::string>{"s", "T64_FMT", "d", "X16_FMT"}));
    // One conversion more than the signature has must count as a difference.
    EXPECT_NE(format_tokens(" %s %s "), signature_tokens("s"));
}

TEST(ErrInfoGivenRows, MatchExactlyBlanksIncluded) {
    for (const auto& given : kGivenRows) {
        // Adds the row's name to every failure message in this round, since the comparisons below
        // do not show which row they belong to.
        SCOPED_TRACE(given.name);
        const zr_err_info_t* row = zr_err_info_find(given.code);
        // Fatal, because the next lines read through the pointer; the remaining given rows are
        // then not checked in this run.
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, given.name);
        EXPECT_STREQ(row->argtypes, given.argtypes);
        EXPECT_STREQ(row->msg, given.msg);
        EXPECT_STREQ(row->sqlstate, given.sqlstate);
    }
    EXPECT_STREQ(zr_err_info_get_msg(0), "no error");
    EXPECT_EQ(zr_err_info_get_compat(ERROR_NONE), 0);
    EXPECT_EQ(zr_err_info_get_compat(ERROR_IO), 7499);
    // This row is not in the table of given rows, so its text is checked here, through the lookup
    // by name.
    EXPECT_STREQ(zr_err_info_by_name("ERROR_PSMUSER")->msg, " Internal error thrown by the user.   ");
}

TEST(ErrInfoNamedCodes, AreAllInTheCatalogueUnderTheirNames) {
    for (const auto& named : kNamedCodes) {
        SCOPED_TRACE(named.name);
        // Both directions are checked: from the name to the code here, and from the code back to
        // the name below. An unknown name gives INT32_MIN, which does not equal any of the codes
        // listed.
        EXPECT_EQ(zr_err_info_code_by_name(named.name), named.code);
        const zr_err_info_t* row = zr_err_info_find(named.code);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, named.name);
    }
}

TEST(ErrInfoLookup, FindsEveryRowByItsCodeAndNothingBetween) {
    auto rows = real_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The address is compared, not the contents: the lookup must return the row in the table
        // itself.
        ASSERT_EQ(zr_err_info_find(rows[i].code), &rows[i]) << rows[i].name;
        int32_t gap = rows[i].code - 1;
        // The code just below a row is tried only if the next row does not have it. After -5008
        // comes -5009, which is a real row, so that step is skipped. The last row has no successor
        // in the span, and the code below it is tested separately.
        if (i + 1 < rows.size() && gap > rows[i + 1].code) {
            ASSERT_EQ(zr_err_info_find(gap), nullptr) << gap;
        }
    }
}

TEST(ErrInfoLookup, AnswersNoneOutsideTheTableAndForTheEndRow) {
    // Code 0 is a real row, ERROR_NONE, and not a sign that nothing was found; a missing row is a
    // null pointer.
    const zr_err_info_t* none = zr_err_info_find(0);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->name, "ERROR_NONE");
    EXPECT_STREQ(none->msg, "no error");
    EXPECT_STREQ(none->sqlstate, "XXXXX");
    EXPECT_STREQ(zr_err_info_find(-650007)->name, "ERROR_JEPA_INVALID_PARAMETER_INFO");
    // The values lie just around 0, just below the last row and at both ends of the 32-bit range,
    // where comparing codes by subtraction would overflow. INT32_MIN is the end row's own code,
    // and it must still count as not found.
    for (int32_t code : {-1, 1, INT32_MAX, -650008, INT32_MIN, INT32_MIN + 1}) {
        EXPECT_EQ(zr_err_info_find(code), nullptr) << code;
        EXPECT_EQ(zr_err_info_lookup(code), nullptr) << code;
        EXPECT_FALSE(zr_err_info_exists(code)) << code;
    }
    EXPECT_TRUE(zr_err_info_exists(ERROR_IO));
    // Without mapping, a user code is just a code with no row.
    EXPECT_EQ(zr_err_info_lookup(-20500), nullptr);
}

TEST(ErrInfoLookup, ByNameIsExactAndStopsBeforeTheEndRow) {
    EXPECT_EQ(zr_err_info_code_by_name("ERROR_IO"), -18017);
    int32_t index = zr_err_info_index_by_name("ERROR_IO");
    ASSERT_GE(index, 0);
    EXPECT_EQ(&real_rows()[index], zr_err_info_by_name("ERROR_IO"));
    // Subtracting the start of the table from a row's address gives its index, so the search by
    // name and the search by code must agree on the same position.
    EXPECT_EQ(zr_err_info_index_by_name("WARNING_TEST"), zr_err_info_find(-50009) - real_rows().data());
    // Tried are an unknown name, the wrong case, the beginning of a real name, the end row's name
    // and an empty string. None of them may match.
    for (const char* unknown : {"ERROR_NO_SUCH_CODE", "error_io", "ERROR_I", "ZR_ERR_END_OF_INFO", ""}) {
        EXPECT_EQ(zr_err_info_index_by_name(unknown), -1) << unknown;
        // 0 could not mean "not found" here, because it is the code of ERROR_NONE. INT32_MIN
        // belongs to no real row.
        EXPECT_EQ(zr_err_info_code_by_name(unknown), INT32_MIN) << unknown;
        EXPECT_EQ(zr_err_info_by_name(unknown), nullptr) << unknown;
    }
}

TEST(ErrInfoLookup, UserCodesAreServedByTheUserRaiseRow) {
    const zr_err_info_t& psm = psm_user_raise_row();
    EXPECT_EQ(psm.code, -15116);
    EXPECT_STREQ(psm.msg, " %s.   ");
    // -20999 and -20000 are the two ends of the block of user codes. All of them get the one
    // shared row, whose code stays -15116, so the caller's own code cannot be read from the
    // result.
    for (int32_t code : {-20999, -20500, -20001, -20000}) {
        EXPECT_EQ(zr_get_err_info(code), &psm) << code;
        EXPECT_STREQ(zr_err_info_get_msg(code), " %s.   ") << code;
        EXPECT_STREQ(zr_err_info_get_sqlstate(code), "ERRPS") << code;
    }
    // Just outside the block, codes are looked up as themselves.
    EXPECT_STREQ(zr_get_err_info(-21001)->name, "ERROR_TX_CANT_BEGIN_TX");
    EXPECT_STREQ(zr_get_err_info(-18019)->name, "ERROR_IO_SOCKET_TIMEOUT");
}

TEST(ErrInfoLookup, UserRowCopyKeepsTheUserCode) {
    zr_err_info_t copy;
    // Filling the copy with a fixed pattern first makes a field that the function forgets to set
    // visible in the checks below.
    std::memset(&copy, 0x5A, sizeof copy);
    // The result is the caller's own storage, so it is valid only as long as that storage is.
    EXPECT_EQ(zr_get_usr_err_info(-20500, &copy), &copy);
    const zr_err_info_t& psm = psm_user_raise_row();
    EXPECT_EQ(copy.code, -20500);
    // The copy takes over the pointers and not the texts: name, signature, message, cause and
    // action still point at the table's strings. Only the code differs from the shared row.
    EXPECT_EQ(copy.name, psm.name);
    EXPECT_EQ(copy.argtypes, psm.argtypes);
    EXPECT_EQ(copy.msg, psm.msg);
    EXPECT_EQ(copy.cause, psm.cause);
    EXPECT_EQ(copy.action, psm.action);
    EXPECT_STREQ(copy.sqlstate, psm.sqlstate);
    EXPECT_EQ(copy.compat, psm.compat);
    EXPECT_EQ(copy.err_class, psm.err_class);
    EXPECT_EQ(psm.code, -15116) << "the table row itself is untouched";
}

// The lookup for codes from outside the program: the same rows as
// zr_err_row_of where the catalogue has one, none where it has not.
TEST(ErrInfoLookup, RowFindAnswersNoneForUnknownCodesAndMapsUserCodes) {
    zr_err_info_t storage;
    // For a code with a row of its own the result is the table row, and the storage is not the
    // place to look for it.
    EXPECT_EQ(zr_err_row_find(ERROR_IO, &storage), zr_get_err_info(ERROR_IO));
    // A user code is answered through the storage instead, because the shared row cannot carry the
    // caller's code. Callers must use the returned pointer, which may be either of the two.
    const zr_err_info_t* user = zr_err_row_find(-20999, &storage);
    ASSERT_EQ(user, &storage);
    EXPECT_EQ(user->code, -20999);
    EXPECT_EQ(user->msg, psm_user_raise_row().msg);
    // -19999 and -21000 lie directly outside the block of user codes and have no rows of their
    // own. The cast gives the end code the same type as the other values, which the braced list
    // needs.
    for (int32_t unknown : {-1, -19999, -21000, 1, int32_t{ZR_ERR_END_OF_INFO_CODE}}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(zr_err_row_find(unknown, &storage), nullptr);
    }
}

TEST(ErrInfoLookup, GettersReadTheRowOfTheCode) {
    EXPECT_STREQ(zr_err_info_get_msg(ERROR_OUT_OF_PHYSICAL_MEM), " Out of memory (system memory).   ");
    EXPECT_STREQ(zr_err_info_get_sqlstate(ERROR_OUT_OF_PHYSICAL_MEM), "82100");
    // ERROR_IO has a row but no state, so the answer is an empty string and not a null pointer.
    EXPECT_STREQ(zr_err_info_get_sqlstate(ERROR_IO), "");
    // -9999 is also the compat value of the end row, so it does not by itself show that a code is
    // unknown.
    EXPECT_EQ(zr_err_info_get_compat(ERROR_GW_CONN_CLOSED), -9999);
}

TEST(ErrInfoDeathTest, UnknownCodeThroughGetErrInfoIsAnAssertionFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unknown code ends the process here, while zr_err_row_find answers it with null. The
    // report lists its one value, ec, on a line of its own, so the ".*" has to reach across a
    // newline to find it.
    EXPECT_DEATH(zr_get_err_info(-1),
                 "zr_err_info:[0-9]+:zr_get_err_info: Assert failed: false \\(1 args\\).*ec = -1 ");
}
