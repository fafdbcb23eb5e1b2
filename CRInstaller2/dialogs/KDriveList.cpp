/*
 * Keeps the result of the drive scan and mirrors it into a combo box once there is one. Fill and
 * Attach may come in either order, and the queries answer from the scan result until a combo box
 * is attached.
 */
#include "KDriveList.h"
#include "KMethodGuard.h"

void CDriveList::Fill()
{
    KMETHOD_BEGIN(L"CDriveList::Fill")
    m_found = m_scan.Take();
    if (m_combo)
        FillCombo();
    KMETHOD_END
}

void CDriveList::Attach(HWND combo)
{
    KMETHOD_BEGIN(L"CDriveList::Attach")
    m_combo = combo;
    FillCombo();
    KMETHOD_END
}

void CDriveList::FillCombo()
{
    KMETHOD_BEGIN(L"CDriveList::FillCombo")
    ::SendMessageW(m_combo, CB_RESETCONTENT, 0, 0);
    for (const CKDriveScan::Drive& drive : m_found.drives)
    {
        const LRESULT item = ::SendMessageW(m_combo, CB_ADDSTRING, 0, LPARAM(drive.text.c_str()));
        // The item is addressed by the index the combo box returned, not by the loop's position; a
        // negative value means that the text was not added.
        if (item >= 0)
            ::SendMessageW(m_combo, CB_SETITEMDATA, WPARAM(item), LPARAM(drive.letter));
    }
    // The program files' drive is the default.
    const LRESULT count = ::SendMessageW(m_combo, CB_GETCOUNT, 0, 0);
    // With no preferred drive the loop never runs and nothing is selected. Refilling drops an
    // earlier choice and goes back to this default.
    for (LRESULT i = 0; m_found.preferred && i < count; ++i)
        if (wchar_t(::SendMessageW(m_combo, CB_GETITEMDATA, WPARAM(i), 0)) == m_found.preferred)
        {
            ::SendMessageW(m_combo, CB_SETCURSEL, WPARAM(i), 0);
            break;
        }
    KMETHOD_END
}

wchar_t CDriveList::GetSelected() const
{
    if (!m_combo)
    {
        // Not shown yet: the default, when the scan found it.
        for (const CKDriveScan::Drive& drive : m_found.drives)
            if (m_found.preferred && drive.letter == m_found.preferred)
                return drive.letter;
        return 0;
    }
    const LRESULT selected = ::SendMessageW(m_combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return 0;
    const LRESULT data = ::SendMessageW(m_combo, CB_GETITEMDATA, WPARAM(selected), 0);
    return data == CB_ERR ? 0 : wchar_t(data);
}

int CDriveList::GetCount() const
{
    return m_combo ? int(::SendMessageW(m_combo, CB_GETCOUNT, 0, 0)) : int(m_found.drives.size());
}
