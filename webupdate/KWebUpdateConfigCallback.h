#pragma once
#include <string>

// Told the outcome of an update configuration download, on one of the HTTP service's threads: hand
// the text over to the user-interface thread and return.
class CKWebUpdateConfigCallback
{
public:
    // The verified configuration text, or an empty text when the download or the check failed.
    virtual void OnConfigDownloaded(const std::wstring& xml) = 0;

protected:
    ~CKWebUpdateConfigCallback() = default;
};
