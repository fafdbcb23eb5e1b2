#pragma once
#include "KTransparentButton.h"

// A program row's check box: Up and Down move the focus to the row above or below, as in a list.
// It hands them to its row as WM_COMMAND notifications; the row asks its list to move the focus.
class CRowCheckBox : public CKTransparentButton
{
public:
    // The notification codes sent to the row.
    static const WORD ArrowUp = 0x4B55;
    static const WORD ArrowDown = 0x4B44;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
};
