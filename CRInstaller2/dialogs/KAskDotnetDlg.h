#pragma once
#include "KViewBase.h"

// Tells the user that the .NET Framework 3.0 is missing: OK (1) or Cancel (2).
class CAskDotnetDlg : public CViewBase
{
public:
    CAskDotnetDlg()
        : CViewBase(227, CNameMap(L"ask-for-dotnet", {{1, L"btn-ok"}, {2, L"btn-cancel"}, {1041, L"text"}}))
    {
    }
};
