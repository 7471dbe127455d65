// The field readers of datetime and interval descriptors give back what the
// descriptor holds (BC years, the ends of the range, each interval field
// with the value's sign after the normalising set), refuse a datetime that
// holds no value with ORA-01891 and a descriptor of another kind as an
// invalid handle.
#include <gtest/gtest.h>

#include "oci/oci.h"

namespace {

// Each test gets its own environment and error handle, so error records and descriptors do not
// pass from one test to the next.
class OciDescriptorFields : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(OCIEnvNlsCreate(&env_, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 873, 873),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIHandleAlloc(env_, reinterpret_cast<void**>(&err_), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
    }
    // Only the environment is freed, because in OCI its child handles and descriptors go with it.
    // A test must therefore not use them after this point.
    void TearDown() override { OCIHandleFree(env_, OCI_HTYPE_ENV); }

    // Nothing ties T to the descriptor type passed in; the cast is unchecked, and one test uses
    // this to pass an interval as a datetime. EXPECT is used because the fatal ASSERT forms cannot
    // stand in a function that returns a value.
    template <class T>
    T* descriptor_(ub4 type) {
        void* made = nullptr;
        EXPECT_EQ(OCIDescriptorAlloc(env_, &made, type, 0, nullptr), OCI_SUCCESS);
        return static_cast<T*>(made);
    }
    sb4 error_code_() {
        // Starts at 0, so a lookup that writes no code cannot be taken for the expected 1891.
        sb4 code = 0;
        OraText text[256] = {};
        OCIErrorGet(err_, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return code;
    }

    OCIEnv* env_ = nullptr;
    OCIError* err_ = nullptr;
};

TEST_F(OciDescriptorFields, DatetimeFieldsReadBackAsConstructed) {
    struct Fields {
        sb2 year;
        ub1 month, day, hour, minute, second;
        ub4 nsec;
    };
    auto* stamp = descriptor_<OCIDateTime>(OCI_DTYPE_TIMESTAMP);
    // BC years are negative and there is no year 0, so -1 is 1 BC. The cases take in both ends of
    // the range, the last day before the calendar's jump in October 1582, and a single nanosecond.
    // One descriptor serves them all, so each construct must replace every field of the one
    // before.
    for (const Fields& f : {Fields{2024, 2, 29, 13, 14, 15, 123456789}, Fields{-4712, 1, 1, 0, 0, 0, 0},
                            Fields{-1, 12, 31, 23, 59, 59, 1}, Fields{1582, 10, 4, 12, 0, 0, 500000000},
                            Fields{9999, 12, 31, 23, 59, 59, 999999999}}) {
        SCOPED_TRACE(f.year);
        ASSERT_EQ(OCIDateTimeConstruct(env_, err_, stamp, f.year, f.month, f.day, f.hour, f.minute, f.second, f.nsec,
                                       nullptr, 0),
                  OCI_SUCCESS);
        Fields read{};
        ASSERT_EQ(OCIDateTimeGetDate(env_, err_, stamp, &read.year, &read.month, &read.day), OCI_SUCCESS);
        ASSERT_EQ(OCIDateTimeGetTime(env_, err_, stamp, &read.hour, &read.minute, &read.second, &read.nsec),
                  OCI_SUCCESS);
        EXPECT_EQ(read.year, f.year);
        EXPECT_EQ(read.month, f.month);
        EXPECT_EQ(read.day, f.day);
        EXPECT_EQ(read.hour, f.hour);
        EXPECT_EQ(read.minute, f.minute);
        EXPECT_EQ(read.second, f.second);
        EXPECT_EQ(read.nsec, f.nsec);
    }
}

TEST_F(OciDescriptorFields, EmptyDatetimeIsRefusedAndAnotherKindIsNoDatetime) {
    // Allocated but never constructed, so it is a valid handle that holds no value. That is an
    // OCI_ERROR with a record, unlike the wrong kind below.
    auto* empty = descriptor_<OCIDateTime>(OCI_DTYPE_TIMESTAMP);
    sb2 year = 0;
    ub1 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ub4 nsec = 0;
    EXPECT_EQ(OCIDateTimeGetDate(env_, err_, empty, &year, &month, &day), OCI_ERROR);
    EXPECT_EQ(error_code_(), 1891);
    EXPECT_EQ(OCIDateTimeGetTime(env_, err_, empty, &hour, &minute, &second, &nsec), OCI_ERROR);
    EXPECT_EQ(error_code_(), 1891);
    // The pointer type claims a datetime, so the compiler accepts the call and the kind has to be
    // recognised from the descriptor at run time.
    auto* interval = descriptor_<OCIDateTime>(OCI_DTYPE_INTERVAL_DS);
    EXPECT_EQ(OCIDateTimeGetDate(env_, err_, interval, &year, &month, &day), OCI_INVALID_HANDLE);
}

TEST_F(OciDescriptorFields, IntervalFieldsCarryTheValuesSign) {
    auto* ym = descriptor_<OCIInterval>(OCI_DTYPE_INTERVAL_YM);
    struct YearMonth {
        sb4 years, months, read_years, read_months;
    };
    // The set adds both fields up in months and splits the total again, with one sign for both. 0
    // years and -14 months read back as -1 and -2; 1 year and -1 month are 12 - 1 = 11 months,
    // read as 0 and 11.
    for (const YearMonth& c : {YearMonth{1, 2, 1, 2}, YearMonth{-1, -2, -1, -2}, YearMonth{0, -14, -1, -2},
                               YearMonth{1, -1, 0, 11}, YearMonth{999999999, 11, 999999999, 11}}) {
        SCOPED_TRACE(c.months);
        ASSERT_EQ(OCIIntervalSetYearMonth(env_, err_, c.years, c.months, ym), OCI_SUCCESS);
        sb4 years = 0, months = 0;
        ASSERT_EQ(OCIIntervalGetYearMonth(env_, err_, &years, &months, ym), OCI_SUCCESS);
        EXPECT_EQ(years, c.read_years);
        EXPECT_EQ(months, c.read_months);
    }
    auto* ds = descriptor_<OCIInterval>(OCI_DTYPE_INTERVAL_DS);
    struct DaySecond {
        // Days, hours, minutes, seconds and nanoseconds, in the order the set and get calls take
        // them.
        sb4 set[5];
        sb4 read[5];
    };
    // Mixed signs are settled across fields: 1 day and -1 hour is 24 - 1 = 23 hours, so the day
    // reads 0. A lone -1 nanosecond keeps its sign although every larger field is zero, so a
    // reader cannot take the sign from the days alone.
    for (const DaySecond& c : {DaySecond{{3, 4, 5, 6, 7000}, {3, 4, 5, 6, 7000}},
                               DaySecond{{-3, -4, -5, -6, -7000}, {-3, -4, -5, -6, -7000}},
                               DaySecond{{1, -1, 0, 0, 0}, {0, 23, 0, 0, 0}},
                               DaySecond{{0, 0, 0, 0, -1}, {0, 0, 0, 0, -1}},
                               DaySecond{{999999999, 23, 59, 59, 999999999}, {999999999, 23, 59, 59, 999999999}}}) {
        SCOPED_TRACE(c.set[0]);
        ASSERT_EQ(OCIIntervalSetDaySecond(env_, err_, c.set[0], c.set[1], c.set[2], c.set[3], c.set[4], ds),
                  OCI_SUCCESS);
        sb4 read[5] = {};
        ASSERT_EQ(OCIIntervalGetDaySecond(env_, err_, &read[0], &read[1], &read[2], &read[3], &read[4], ds),
                  OCI_SUCCESS);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(read[i], c.read[i]) << "field " << i;
    }
    sb4 years = 0, months = 0;
    // Both kinds share the OCIInterval type, so only the descriptor's own kind can tell that a
    // day-second value has no years or months to give.
    EXPECT_EQ(OCIIntervalGetYearMonth(env_, err_, &years, &months, ds), OCI_INVALID_HANDLE);
}

}  // namespace
