#pragma once
#include "KDriveScan.h"
#include <windows.h>

// The target-drive list of the main dialog: the drives found by a scan that starts while the
// window is made, in a combo box whose items carry their drive letters.
class CDriveList
{
public:
    // Begins the scan on the thread pool.
    void StartScan() { m_scan.Start(); }
    // Fills the combo box with the scan's drives (waiting for the scan), the program files' drive
    // selected.
    void Fill(HWND combo);
    // The letter of the selected drive; 0 when none is selected.
    static wchar_t GetSelected(HWND combo);
    static int GetCount(HWND combo);

private:
    CKDriveScan m_scan;
};
