#pragma once
#include "KChecksums.h"
#include "KHandle.h"
#include <string>

// A setup package held open so that nobody can write, rename or delete it, whose checksums were
// computed through that same handle: what is started afterwards is what was checked.
class CKVerifiedFile
{
public:
    CKVerifiedFile() = default;
    ~CKVerifiedFile();
    CKVerifiedFile(const CKVerifiedFile&) = delete;
    CKVerifiedFile& operator=(const CKVerifiedFile&) = delete;
    CKVerifiedFile(CKVerifiedFile&& other) noexcept;
    CKVerifiedFile& operator=(CKVerifiedFile&& other) noexcept;

    // Opens the file (readers only may share it) and hashes it. True when every expected checksum
    // equals the file's (hexadecimal text in any case); the file stays open either way until Close.
    bool Open(const std::wstring& path, const CKChecksums& expected);
    // Copies the held bytes into a fresh folder inside parent that only administrators and the
    // system may change, and holds the copy instead; returns the copy's path. A program started
    // from there finds no library that another process of the user could have planted beside it.
    std::wstring MoveToRunFolder(const std::wstring& parent, const std::wstring& fileName);
    // Releases the file and removes the run folder when there is one (errors ignored).
    void Close();
    bool IsOpen() const { return m_file.valid(); }
    // The digest found by Open, in hexadecimal.
    const std::wstring& GetActualSha1() const { return m_actual.Sha1(); }
    const CKChecksums& GetActual() const { return m_actual; }
    // The run folder made by MoveToRunFolder; empty without one.
    const std::wstring& GetRunFolder() const { return m_runFolder; }

    // Creates a new folder inside parent whose access list grants full control to administrators
    // and the system only, nothing inherited. Fails when the name exists already.
    static void CreateAdminOnlyFolder(const std::wstring& path);
    // That folder's security descriptor, as SDDL text.
    static const wchar_t* AdminOnlySecurity();

private:
    KFileHandle m_file;
    CKChecksums m_actual;
    std::wstring m_runFolder;
};
