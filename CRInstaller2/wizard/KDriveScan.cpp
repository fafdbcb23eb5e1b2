/*
 * Finds the drives a program can be installed to, on a pool thread if possible. Start submits the
 * scan and Take waits for it and hands over its result or its error. Join keeps the two threads
 * apart: the members the scan writes are touched only after the wait.
 */
#include "KDriveScan.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include <cwctype>
#include <shlobj.h>
#include <utility>
#include <windows.h>

// The work item uses this object, so it must finish before the members go.
CKDriveScan::~CKDriveScan()
{
    Join();
}

void CKDriveScan::Join() noexcept
{
    // The wait publishes what the scan wrote.
    if (m_work)
        m_work->Wait();
}

CKDriveScan::Result CKDriveScan::Scan()
{
    KMETHOD_BEGIN(L"CKDriveScan::Scan")
    Result result;
    const DWORD mask = ::GetLogicalDrives();
    // Bit 0 stands for A, so a mask of binary 1100 yields C and D.
    for (int bit = 0; bit < 26; ++bit)
    {
        if (!(mask & (1u << bit)))
            continue;
        const wchar_t letter = wchar_t(L'A' + bit);
        const std::wstring root = std::wstring(1, letter) + L":\\";
        const UINT type = ::GetDriveTypeW(root.c_str());
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED)
            continue;
        wchar_t label[MAX_PATH + 1] = {};
        // An empty drive or an unreadable volume is no place to install to. The error mode is the
        // thread's own: no box asks for a disk.
        DWORD oldMode = 0;
        ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
        const BOOL readable =
            ::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
        ::SetThreadErrorMode(oldMode, nullptr);
        if (readable)
            result.drives.push_back({letter, std::wstring(1, letter) + L": " + label});
    }
    const std::wstring programFiles = CKFileUtilities::SHGetFolder(CSIDL_PROGRAM_FILESX86);
    const size_t colon = programFiles.find(L':');
    // In "C:\Program Files" the colon is at 1 and the letter at 0; a colon at 0 would have no
    // letter before it.
    if (colon != std::wstring::npos && colon > 0)
        result.preferred = wchar_t(std::towupper(programFiles[colon - 1]));
    return result;
    KMETHOD_END
}

void CKDriveScan::Start()
{
    KMETHOD_BEGIN(L"CKDriveScan::Start")
    Join();
    m_started = true;
    m_error = nullptr;
    if (!m_work)
        m_work = std::make_unique<CKPoolWork>([this]() noexcept {
            try
            {
                m_result = Scan();
            }
            catch (...)
            {
                // Nothing may leave the noexcept callback, so the error waits here for Take to
                // raise it.
                m_error = std::current_exception();
            }
        });
    if (!m_work->Submit())
        m_started = false; // Take scans then
    KMETHOD_END
}

CKDriveScan::Result CKDriveScan::Take()
{
    KMETHOD_BEGIN(L"CKDriveScan::Take")
    Join();
    if (!m_started)
        return Scan();
    // Cleared before a possible rethrow: the next Take without a Start scans afresh on its
    // caller's thread.
    m_started = false;
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return std::move(m_result);
    KMETHOD_END
}
