#pragma once
#include <string>
#include <windows.h>

// OLE dates: days since 30 December 1899, the fraction being the time of day.
class CKTime
{
public:
    static double SystemTimeToVariantTime(const SYSTEMTIME& time);
    static double GetLocalTimeAsOleDate();
    static double GetUTCTimeAsOleDate();
    // The platform's date text in the user's default locale; "Invalid DateTime" when it has none.
    static std::wstring FormatDate(double date, unsigned long flags = 0);
};
