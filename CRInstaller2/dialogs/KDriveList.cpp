/*
 * Loads a combo box with the drives a background scan has found and reads the user's choice back.
 * Each item's data holds its drive letter, written by Fill and read by GetSelected, so the
 * displayed text never has to be parsed.
 */
#include "KDriveList.h"
#include "KMethodGuard.h"

void CDriveList::Fill(HWND combo)
{
    KMETHOD_BEGIN(L"CDriveList::Fill")
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const CKDriveScan::Result found = m_scan.Take();
    for (const CKDriveScan::Drive& drive : found.drives)
    {
        const LRESULT item = ::SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(drive.text.c_str()));
        if (item >= 0)
            ::SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), LPARAM(drive.letter));
    }
    // The program files' drive is the default.
    const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // The letter is searched for in the item data, since a sorted combo box may order the items
    // differently; with no preferred letter, nothing is selected.
    for (LRESULT i = 0; found.preferred && i < count; ++i)
        if (wchar_t(::SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == found.preferred)
        {
            ::SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
            break;
        }
    KMETHOD_END
}

wchar_t CDriveList::GetSelected(HWND combo)
{
    const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return 0;
    const LRESULT data = ::SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0);
    return data == CB_ERR ? 0 : wchar_t(data);
}

int CDriveList::GetCount(HWND combo)
{
    return int(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
}
