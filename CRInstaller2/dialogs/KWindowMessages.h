#pragma once
#include <windows.h>

// The program's own window messages, in one place so that no two of them share a number. (The
// wizard's engine notifications, 0x428 to 0x42F, are listed with the wizard's window interface.)
enum : UINT
{
    // Sent by a second instance to the running main window, which comes to the front.
    WM_KBECOME_VISIBLE = 0x8034,
    // A program row's install status changed (its state, or its progress), handed from the thread
    // that changed it to the row's window.
    WM_KSTATUS_CHANGED = WM_APP + 0x22,
    WM_KSTATUS_PROGRESS = WM_APP + 0x23,
    // Ends the progress message box once its program's run is over.
    WM_KPMB_END = WM_APP + 0x51,
};
