#pragma once
#include "KViewBase.h"
#include "KAskDlgIds.h"

// Tells the user that the .NET Framework 3.0 is missing: OK (1) or Cancel (2).
class CAskDotnetDlg : public CViewBase
{
public:
    explicit CAskDotnetDlg(Context& context)
        : CViewBase(
              context, IDD_ASK_DLG,
              CNameMap(L"ask-for-dotnet", {{1, L"btn-ok"}, {2, L"btn-cancel"}, {IDC_ASK_TEXT, L"text"}}))
    {
    }
};
