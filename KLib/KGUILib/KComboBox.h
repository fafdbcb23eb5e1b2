#pragma once
#include "KListBox.h"
#include "KSubclassWnd.h"
#include <windows.h>

// An owner-drawn combo box with strings, its items drawn like the skinned list box's.
class CKComboBox : public CKSubclassWnd, public CKOwnerDrawItems
{
public:
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
};

// The row variant: the item height follows the row's font.
class CPVComboBox : public CKComboBox
{
public:
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};
