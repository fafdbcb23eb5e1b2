/*
 * Reads the clock, converts it to an OLE date and formats such dates as text. Both clock readers
 * share one conversion, which raises when the platform rejects the fields. The resulting number
 * does not tell local time from UTC, so callers must keep track.
 */
#include "KTime.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include <comdef.h>
#include <oleauto.h>

double CKTime::SystemTimeToVariantTime(const SYSTEMTIME& time)
{
    KMETHOD_BEGIN(L"CKTime::SystemTimeToVariantTime")
    double date = 0;
    SYSTEMTIME copy = time;
    // The leading :: selects the platform function; without it the method would find itself.
    if (!::SystemTimeToVariantTime(&copy, &date))
        throw K_ERROR(KE_TIME_CONVERSION);
    return date;
    KMETHOD_END
}

double CKTime::GetLocalTimeAsOleDate()
{
    KMETHOD_BEGIN(L"CKTime::GetLocalTimeAsOleDate")
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return SystemTimeToVariantTime(st);
    KMETHOD_END
}

double CKTime::GetUTCTimeAsOleDate()
{
    KMETHOD_BEGIN(L"CKTime::GetUTCTimeAsOleDate")
    SYSTEMTIME st;
    ::GetSystemTime(&st);
    return SystemTimeToVariantTime(st);
    KMETHOD_END
}

std::wstring CKTime::FormatDate(double date, unsigned long flags)
{
    KMETHOD_BEGIN(L"CKTime::FormatDate")
    BSTR text = nullptr;
    HRESULT hr = VarBstrFromDate(date, LOCALE_USER_DEFAULT, flags, &text);
    // Takes over the string without copying, before any check, so every way out frees it.
    _bstr_t owned(text, false);
    if (hr == DISP_E_OVERFLOW || hr == DISP_E_TYPEMISMATCH || hr == E_INVALIDARG)
        return L"Invalid DateTime";
    if (FAILED(hr))
        throw K_ERROR_MSG(FormatSystemMessage(hr), hr).AddInfo(L"Date", KFormat(L"%0.16f", date));
    return owned.length() ? std::wstring(static_cast<const wchar_t*>(owned)) : std::wstring();
    KMETHOD_END
}
