#pragma once
#include <string>

// The current user's system proxy settings. An automatic-configuration URL ending in ".ins" names an
// Internet settings file whose "AutoConfigJSURL" is used instead. Never fails: empty values then.
void GetIEProxySettings(std::wstring& proxy, std::wstring& bypass, std::wstring& autoConfigUrl, bool& autoDetect);
