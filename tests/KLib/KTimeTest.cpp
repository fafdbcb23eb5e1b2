/*
 * Checks the conversion of system times to OLE dates, which count days from 30 December 1899 with
 * the time of day as the fraction, and the text made from such dates.
 */
#include "KTestErrors.h"
#include "KTime.h"

TEST(KTime, OleDates)
{
    SYSTEMTIME epoch = {1899, 12, 0, 30, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(CKTime::SystemTimeToVariantTime(epoch), 0.0);
    // This day is number 36526 and noon adds half a day, hence 36526.5.
    SYSTEMTIME noon = {2000, 1, 0, 1, 12, 0, 0, 0};
    EXPECT_DOUBLE_EQ(CKTime::SystemTimeToVariantTime(noon), 36526.5);
    SYSTEMTIME bad = {2000, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(ktest::Raised([&] { CKTime::SystemTimeToVariantTime(bad); }).GetLastErrorCode(),
              KE_TIME_CONVERSION);

    // The clocks agree with the platform's own (within the hour a slow machine could ever need).
    SYSTEMTIME now;
    GetSystemTime(&now);
    double expected = 0;
    // The unqualified name is the platform's function, used as an independent reference.
    SystemTimeToVariantTime(&now, &expected);
    EXPECT_NEAR(CKTime::GetUTCTimeAsOleDate(), expected, 1.0 / 24);
    GetLocalTime(&now);
    SystemTimeToVariantTime(&now, &expected);
    EXPECT_NEAR(CKTime::GetLocalTimeAsOleDate(), expected, 1.0 / 24);
}

TEST(KTime, FormatDate)
{
    std::wstring text = CKTime::FormatDate(36526.5, 0);
    EXPECT_NE(text.find(L"2000"), std::wstring::npos) << text;
    EXPECT_EQ(CKTime::FormatDate(1e10, 0), L"Invalid DateTime");
}
