/*
 * OCIDescriptorAlloc, OCIDescriptorFree, OCIDateTimeConstruct and the
 * datetime field readers OCIDateTimeGetDate and OCIDateTimeGetTime.
 *
 * Datetime, interval, LOB locator and ROWID descriptors belong to their
 * environment like handles. Column parameters are the statement's: freeing one is
 * accepted and does nothing.
 */
#include <cstring>

#include "oci/oci_fetchable.h"
#include "oci_boundary.h"
#include "oci_internal.h"

namespace {

// These three types share the OCIDateTime struct, so this test is what allows the static casts to
// it below. A fourth datetime type would need adding here before it could be constructed or read.
bool is_datetime_type_(ub4 type) {
    return type == OCI_DTYPE_TIMESTAMP || type == OCI_DTYPE_TIMESTAMP_TZ || type == OCI_DTYPE_TIMESTAMP_LTZ;
}

bool is_interval_type_(ub4 type) { return type == OCI_DTYPE_INTERVAL_YM || type == OCI_DTYPE_INTERVAL_DS; }

// The types that OCIDescriptorAlloc makes and OCIDescriptorFree releases. A type added here needs
// its own branch in make_descriptor_, or it is built as an OCIDateTime.
bool is_allocated_type_(ub4 type) {
    return is_datetime_type_(type) || is_interval_type_(type) || type == OCI_DTYPE_LOB || type == OCI_DTYPE_ROWID;
}

// Expects a type that passed is_allocated_type_: whatever the first three tests do not match
// becomes an OCIDateTime. The nothrow form of new gives an empty pointer when memory runs out,
// which the caller turns into OCI_ERROR.
std::unique_ptr<oci::Handle> make_descriptor_(ub4 type, OCIEnv* env) {
    if (type == OCI_DTYPE_LOB) return std::unique_ptr<oci::Handle>(new (std::nothrow) OCILobLocator(type, env));
    if (type == OCI_DTYPE_ROWID) return std::unique_ptr<oci::Handle>(new (std::nothrow) OCIRowid(type, env));
    if (is_interval_type_(type)) return std::unique_ptr<oci::Handle>(new (std::nothrow) OCIInterval(type, env));
    return std::unique_ptr<oci::Handle>(new (std::nothrow) OCIDateTime(type, env));
}

// "+hh:mm" or "-hh:mm" as minutes east of UTC.
bool parse_offset_(const char* text, size_t length, int& minutes) {
    // The length is tested first, so the fixed indexes 0 to 5 used from here on stay inside the
    // text, which need not end in a null byte.
    if (length != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return false;
    for (size_t i : {1u, 2u, 4u, 5u})
        if (text[i] < '0' || text[i] > '9') return false;
    int hours = (text[1] - '0') * 10 + (text[2] - '0');
    int mins = (text[4] - '0') * 10 + (text[5] - '0');
    // The hour limit is tested apart from the minutes, so "+14:59" passes and "+15:00" does not.
    // On every false return `minutes` is left as it was.
    if (hours > 14 || mins > 59) return false;
    // The sign applies to hours and minutes together: "-05:30" is (5 * 60 + 30) * -1 = -330.
    minutes = (hours * 60 + mins) * (text[0] == '-' ? -1 : 1);
    return true;
}

}  // namespace

extern "C" sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t xtramem_sz, void** usrmempp) {
    return oci::guarded(oci::env_records_of(parenth), [&]() -> sword {
        // The output pointer is checked and cleared before anything else can fail, so every later
        // error return leaves the caller with a null descriptor.
        if (descpp == nullptr) return OCI_INVALID_HANDLE;
        *descpp = nullptr;
        OCIEnv* env = oci::handle_cast<OCIEnv>(parenth, OCI_HTYPE_ENV);
        if (env == nullptr) return OCI_INVALID_HANDLE;
        // Extra user memory is not offered. This return and the one for failed memory set no error
        // record, unlike the unknown type below.
        if (xtramem_sz != 0 || usrmempp != nullptr) return OCI_ERROR;
        if (!is_allocated_type_(type)) {
            env->records.set(oci::ora::kUnimplemented, "unimplemented feature: descriptor type " + std::to_string(type));
            return OCI_ERROR;
        }
        std::unique_ptr<oci::Handle> descriptor = make_descriptor_(type, env);
        if (!descriptor) return OCI_ERROR;
        // The raw address is taken before the move, which empties `descriptor`. From env_adopt on,
        // the environment owns the object and the caller only borrows it.
        void* made = descriptor.get();
        oci::env_adopt(env, std::move(descriptor));
        *descpp = made;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIDescriptorFree(void* descp, ub4 type) {
    // The call takes no error handle, so a failure shows in the return code alone.
    return oci::guarded(nullptr, [&]() -> sword {
        auto* handle = static_cast<oci::Handle*>(descp);
        if (handle == nullptr || handle->magic != oci::kHandleMagic || handle->type != type) return OCI_INVALID_HANDLE;
        // This has to come before the is_allocated_type_ test, which does not list parameters and
        // would refuse them.
        if (type == OCI_DTYPE_PARAM) return OCI_SUCCESS;
        if (!is_allocated_type_(type)) return OCI_INVALID_HANDLE;
        // The locator's pieces are dropped while the handle still exists; after env_release it
        // must not be touched.
        if (type == OCI_DTYPE_LOB) oci::lob_drop_pieces(static_cast<OCILobLocator*>(handle)->lob);
        return oci::env_release(handle) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
    });
}

extern "C" sword OCIDateTimeConstruct(void* hndl, OCIError* err, OCIDateTime* datetime, sb2 year, ub1 month, ub1 day,
                                      ub1 hour, ub1 min, ub1 sec, ub4 fsec, OraText* timezone,
                                      size_t timezone_length) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(err, OCI_HTYPE_ERROR);
        // Three descriptor types are accepted here, so the pointer is viewed as a plain Handle and
        // its magic and type are checked before any OCIDateTime field is used.
        auto* target = static_cast<oci::Handle*>(static_cast<void*>(datetime));
        bool env_ok = oci::handle_cast<OCIEnv>(hndl, OCI_HTYPE_ENV) || oci::handle_cast<OCISession>(hndl, OCI_HTYPE_SESSION);
        if (error == nullptr || !env_ok || target == nullptr || target->magic != oci::kHandleMagic ||
            !is_datetime_type_(target->type))
            return OCI_INVALID_HANDLE;
        error->records.clear();
        // The fields are gathered in a local value and copied to the descriptor only at the end,
        // so a refused call leaves its earlier value in place.
        oci::DateTime value;
        value.year = year;
        value.month = month;
        value.day = day;
        value.hour = hour;
        value.minute = min;
        value.second = sec;
        value.nanos = fsec;
        if (!oci::datetime_valid(value)) {
            // The first failing field picks the code: month 13 with hour 25 answers 1843. What is
            // left at the end is a day fault: 1582-10-10 is an unheld day, while 31 April falls
            // through to 1847.
            sb4 code = !oci::year_in_range(year)                ? 1841
                       : month < 1 || month > 12                ? 1843
                       : hour > 23                              ? 1850
                       : min > 59                               ? 1851
                       : sec > 59                               ? 1852
                       : fsec >= 1000000000u                    ? 1880
                       : oci::datetime_on_unheld_day(value)   ? oci::ora::kDayNotInMonth
                                                                : 1847;
            return error->records.set(code, code == oci::ora::kYearOutOfRange
                                                ? "(full) year must be between -4713 and +9999, and not be 0"
                                                : "invalid date or time field");
        }
        // Zone text is read for the TIMESTAMP_TZ type only. Without it has_tz stays false and the
        // offset 0.
        if (timezone != nullptr && timezone_length > 0 && datetime->type == OCI_DTYPE_TIMESTAMP_TZ) {
            int minutes = 0;
            if (!parse_offset_(reinterpret_cast<const char*>(timezone), timezone_length, minutes))
                return error->records.set(1857, "not a valid time zone");
            value.has_tz = true;
            value.tz_minutes = minutes;
        }
        datetime->value = value;
        // The field readers below test this flag and refuse a descriptor that lacks it.
        datetime->constructed = true;
        return OCI_SUCCESS;
    });
}

namespace {

// The datetime descriptor of a field reader, with `error` cleared; nullptr
// (OCI_INVALID_HANDLE) when a handle is not valid. A reader is called per
// fetched value, so it checks and answers nothing more.
const OCIDateTime* readable_datetime_(void* hndl, OCIError* err, const OCIDateTime* datetime, OCIError*& error) {
    // `error` is set even when nullptr is returned, but its records are cleared only once all
    // handles have passed.
    error = oci::handle_cast<OCIError>(err, OCI_HTYPE_ERROR);
    const bool env_ok =
        oci::handle_cast<OCIEnv>(hndl, OCI_HTYPE_ENV) || oci::handle_cast<OCISession>(hndl, OCI_HTYPE_SESSION);
    const auto* source = static_cast<const oci::Handle*>(static_cast<const void*>(datetime));
    if (error == nullptr || !env_ok || source == nullptr || source->magic != oci::kHandleMagic ||
        !is_datetime_type_(source->type))
        return nullptr;
    error->records.clear();
    return datetime;
}

constexpr sb4 kNoDatetimeValue = 1891;

}  // namespace

extern "C" sword OCIDateTimeGetDate(void* hndl, OCIError* err, const OCIDateTime* datetime, sb2* yr, ub1* mnth,
                                    ub1* dy) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIError* error = nullptr;
        const OCIDateTime* source = readable_datetime_(hndl, err, datetime, error);
        // A null output pointer is answered like a bad handle, and nothing is written to the
        // others.
        if (source == nullptr || yr == nullptr || mnth == nullptr || dy == nullptr) return OCI_INVALID_HANDLE;
        if (!source->constructed) return error->records.set(kNoDatetimeValue, "the datetime holds no value");
        *yr = static_cast<sb2>(source->value.year);
        *mnth = static_cast<ub1>(source->value.month);
        *dy = static_cast<ub1>(source->value.day);
        return OCI_SUCCESS;
    });
}

// Gives the time of day as stored, without applying the zone offset; `fsec` is in nanoseconds. As
// in OCIDateTimeGetDate, all outputs are written together or not at all.
extern "C" sword OCIDateTimeGetTime(void* hndl, OCIError* err, OCIDateTime* datetime, ub1* hr, ub1* mm, ub1* ss,
                                    ub4* fsec) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIError* error = nullptr;
        const OCIDateTime* source = readable_datetime_(hndl, err, datetime, error);
        if (source == nullptr || hr == nullptr || mm == nullptr || ss == nullptr || fsec == nullptr)
            return OCI_INVALID_HANDLE;
        if (!source->constructed) return error->records.set(kNoDatetimeValue, "the datetime holds no value");
        *hr = static_cast<ub1>(source->value.hour);
        *mm = static_cast<ub1>(source->value.minute);
        *ss = static_cast<ub1>(source->value.second);
        *fsec = source->value.nanos;
        return OCI_SUCCESS;
    });
}
