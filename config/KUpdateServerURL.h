#pragma once
#include <string>

// The address of the update configuration as the system's settings give it. Kept at this layer
// because the install configuration falls back on it; the web update uses the same functions.

// Registry place of the administrator's override.
extern const wchar_t kUpdateManagerKey[]; // "HKEY_LOCAL_MACHINE\Software\Valdor\Update Manager"
extern const wchar_t kUpdateURLValue[];   // "UpdateURL"
// The built-in address, used when the registry has none.
extern const wchar_t kDefaultUpdateServerURL[];

// An address ending in "/" names a folder: "internetupdate.xml" is appended. An empty address is
// an error (1001).
std::wstring ConvertUpdateServerURLIfNeeded(const std::wstring& url);
// "UpdateURL" from the registry (process's own view) or the built-in address, converted.
std::wstring GetUpdateServerXMLURLFromRegistry();
