#pragma once
#include <string>

// Splitting, combining, escaping and unescaping URLs with the platform's parser and escaper.

// Splits a URL; every out argument may be null. The scheme is the platform's number (1 HTTP,
// 2 HTTPS), the port the explicit one or the scheme's default, the extra information the query
// and fragment. Raises the platform's error when the parser reports one; otherwise a failure
// leaves every output empty.
void CrackURL(const std::wstring& url, int* scheme, std::wstring* host, std::wstring* path,
              std::wstring* extraInfo, std::wstring* userName, std::wstring* password, int* port);

// A URL with a host is returned as it is; anything else is appended to the base's scheme, host,
// port and whole path (not resolved against it). Never fails.
std::wstring CombineURL(const std::wstring& url, const std::wstring& baseUrl);

// The platform's URL escaping with default options ("a b/c" becomes "a%20b/c"), and its reverse.
// Never fail: text the platform refuses comes back unchanged.
std::wstring URLEncode(const std::wstring& text);
std::wstring URLDecode(const std::wstring& text);
