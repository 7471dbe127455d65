/*
 * Interval descriptors: OCIIntervalSetYearMonth, OCIIntervalSetDaySecond,
 * their readers OCIIntervalGetYearMonth and OCIIntervalGetDaySecond, and
 * OCIIntervalToText.
 *
 * An OCIInterval (OCI_DTYPE_INTERVAL_YM or _DS) holds one value of its kind
 * as oci::Interval does: a sign and the magnitudes of its fields, normalised
 * (months below 12; hours, minutes and seconds below a day). Fields given
 * with different signs are summed, as Oracle sums them. Leading fields hold
 * at most nine digits, as Oracle's INTERVAL(9) types do (ORA-01873 past
 * them). Bound, its value goes to the server as interval text; defined (an
 * OUT parameter of a block), it receives the server's value.
 */
#include <climits>
#include <cstring>

#include "oci/oci_fetchable.h"
#include "oci_boundary.h"
#include "oci_internal.h"

namespace {

constexpr sb4 kLeadingPrecision_ = 1873;
constexpr sb4 kBufferTooSmall_ = 1877;
constexpr long long kNanosPerDay_ = 86400LL * 1000000000LL;

// The interval descriptor of `type` behind `pointer`, or nullptr.
OCIInterval* interval_of_(const void* pointer) {
    OCIInterval* interval = oci::handle_cast<OCIInterval>(pointer, OCI_DTYPE_INTERVAL_YM);
    return interval != nullptr ? interval : oci::handle_cast<OCIInterval>(pointer, OCI_DTYPE_INTERVAL_DS);
}

// The common checks of the three calls: an environment or session, an
// error handle (cleared) and an interval of `type` (0: either kind).
sword checked_(void* hndl, OCIError* err, const void* interval, ub4 type, OCIInterval*& out) {
    out = interval_of_(interval);
    const bool env_ok = oci::handle_cast<OCIEnv>(hndl, OCI_HTYPE_ENV) || oci::handle_cast<OCISession>(hndl, OCI_HTYPE_SESSION);
    if (oci::handle_cast<OCIError>(err, OCI_HTYPE_ERROR) == nullptr || !env_ok || out == nullptr ||
        (type != 0 && out->type != type))
        return OCI_INVALID_HANDLE;
    err->records.clear();
    return OCI_SUCCESS;
}

}  // namespace

extern "C" sword OCIIntervalSetYearMonth(void* hndl, OCIError* err, sb4 yr, sb4 mnth, OCIInterval* result) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIInterval* interval = nullptr;
        if (sword status = checked_(hndl, err, result, OCI_DTYPE_INTERVAL_YM, interval); status != OCI_SUCCESS)
            return status;
        const long long months = static_cast<long long>(yr) * 12 + mnth;
        oci::Interval value;
        value.negative = months < 0;
        const long long total = months < 0 ? -months : months;
        value.years = total / 12;
        value.months = total % 12;
        if (value.years > oci::kMaxIntervalLeading) return err->records.set(kLeadingPrecision_, "the leading precision of the interval is too small");
        interval->value = value;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIIntervalSetDaySecond(void* hndl, OCIError* err, sb4 dy, sb4 hr, sb4 mm, sb4 ss, sb4 fsec,
                                         OCIInterval* result) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIInterval* interval = nullptr;
        if (sword status = checked_(hndl, err, result, OCI_DTYPE_INTERVAL_DS, interval); status != OCI_SUCCESS)
            return status;
        const __int128 seconds = ((static_cast<__int128>(dy) * 24 + hr) * 60 + mm) * 60 + ss;
        const __int128 nanos = seconds * 1000000000 + fsec;
        oci::Interval value;
        value.negative = nanos < 0;
        const __int128 total = nanos < 0 ? -nanos : nanos;
        if (total / kNanosPerDay_ > oci::kMaxIntervalLeading)
            return err->records.set(kLeadingPrecision_, "the leading precision of the interval is too small");
        value.days = static_cast<long long>(total / kNanosPerDay_);
        const long long rest = static_cast<long long>(total % kNanosPerDay_);
        oci::split_day_micros(rest / 1000, value.hours, value.minutes, value.seconds, value.nanos);
        value.nanos += static_cast<ub4>(rest % 1000);
        interval->value = value;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIIntervalToText(void* hndl, OCIError* err, const OCIInterval* inter, ub1 lfprec, ub1 fsprec,
                                   OraText* buffer, size_t buflen, size_t* resultlen) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIInterval* interval = nullptr;
        if (sword status = checked_(hndl, err, inter, 0, interval); status != OCI_SUCCESS) return status;
        if (buffer == nullptr || resultlen == nullptr) return OCI_INVALID_HANDLE;
        const std::string text =
            oci::interval_to_oracle(interval->value, interval->type == OCI_DTYPE_INTERVAL_YM, lfprec, fsprec);
        if (text.size() >= buflen) return err->records.set(kBufferTooSmall_, "string is too long for internal buffer");
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        *resultlen = text.size();
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIIntervalGetYearMonth(void* hndl, OCIError* err, sb4* yr, sb4* mnth, const OCIInterval* result) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIInterval* interval = nullptr;
        if (sword status = checked_(hndl, err, result, OCI_DTYPE_INTERVAL_YM, interval); status != OCI_SUCCESS)
            return status;
        if (yr == nullptr || mnth == nullptr) return OCI_INVALID_HANDLE;
        const oci::Interval& value = interval->value;
        if (value.years > INT_MAX)
            return err->records.set(kLeadingPrecision_, "the leading precision of the interval is too small");
        const sb4 sign = value.negative ? -1 : 1;
        *yr = sign * static_cast<sb4>(value.years);
        *mnth = sign * static_cast<sb4>(value.months);
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIIntervalGetDaySecond(void* hndl, OCIError* err, sb4* dy, sb4* hr, sb4* mm, sb4* ss, sb4* fsec,
                                         const OCIInterval* result) {
    return oci::guarded(oci::records_of(err), [&]() -> sword {
        OCIInterval* interval = nullptr;
        if (sword status = checked_(hndl, err, result, OCI_DTYPE_INTERVAL_DS, interval); status != OCI_SUCCESS)
            return status;
        if (dy == nullptr || hr == nullptr || mm == nullptr || ss == nullptr || fsec == nullptr)
            return OCI_INVALID_HANDLE;
        const oci::Interval& value = interval->value;
        if (value.days > INT_MAX)
            return err->records.set(kLeadingPrecision_, "the leading precision of the interval is too small");
        const sb4 sign = value.negative ? -1 : 1;
        *dy = sign * static_cast<sb4>(value.days);
        *hr = sign * value.hours;
        *mm = sign * value.minutes;
        *ss = sign * value.seconds;
        *fsec = sign * static_cast<sb4>(value.nanos);
        return OCI_SUCCESS;
    });
}
