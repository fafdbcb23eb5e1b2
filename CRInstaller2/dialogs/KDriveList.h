#pragma once
#include "KDriveScan.h"
#include <windows.h>

// The target-drive list of the main dialog: the drives found by a scan that starts while the
// window is made, shown in a combo box whose items carry their drive letters. The combo box may
// come later than the drives: it is made when the list is first shown.
class CDriveList
{
public:
    // Begins the scan on the thread pool.
    void StartScan() { m_scan.Start(); }
    // Takes the scan's drives (waiting for the scan), the program files' drive selected; into the
    // combo box at once when there is one.
    void Fill();
    // Shows the drives in the combo box, with the selection they have.
    void Attach(HWND combo);
    // The letter of the selected drive; 0 when none is selected.
    wchar_t GetSelected() const;
    int GetCount() const;

private:
    void FillCombo();

    CKDriveScan m_scan;
    CKDriveScan::Result m_found;
    HWND m_combo = nullptr;
};
