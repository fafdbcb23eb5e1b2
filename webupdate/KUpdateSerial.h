#pragma once
#include "KXmlNode.h"
#include <cstdint>
#include <string>

// The serial number a signed update configuration may carry ("serial" on its signed element). The
// machine remembers the highest serial it accepted, so that an older signed file served again
// (a rollback to a configuration with known faults) is refused.
class CKUpdateSerial
{
public:
    static constexpr const wchar_t* AttributeName = L"serial";
    static constexpr const wchar_t* ValueName = L"UpdateSerial"; // beside "UpdateURL"

    // Accepts the verified signed element, or raises 50006 with the URL when its serial is lower
    // than the one accepted before; a higher serial is remembered. Without a serial: accepted.
    static void Check(const XmlNode& signedElement, const std::wstring& url);
    // The highest serial accepted on this machine; 0 when none.
    static uint64_t GetAccepted();
    // A serial is decimal digits only; false for anything else.
    static bool Parse(const std::wstring& text, uint64_t& serial);
};
