#pragma once
#include "KBytes.h"
#include "KChecksums.h"
#include <string>

// Writes files into a site that a server may be serving at that moment: a file appears under its
// final name whole and flushed, or not at all.
class CKSitePublisher
{
public:
    // Copies source to target unless target already holds exactly these bytes. The copy goes to a
    // temporary name beside target, must match expected (a source that changed is refused), is
    // flushed and then renamed. Returns false when the file was already there.
    static bool PublishFile(const std::wstring& source, const std::wstring& target,
                            const CKChecksums& expected);
    // Replaces the file with the bytes: written to a temporary name in the same folder, flushed, and
    // renamed over the old one, so that a reader sees the old file or the new one, never a part.
    static void ReplaceContent(const std::wstring& path, const KBytes& bytes);
    // The SHA-1 and SHA-256 of a file.
    static CKChecksums Digest(const std::wstring& path);

private:
    static CKChecksums CopyFlushed(const std::wstring& source, const std::wstring& target);
    static void RenameOver(const std::wstring& temporary, const std::wstring& path);
};
