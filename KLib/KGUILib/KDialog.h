#pragma once
#include "KDialogBase.h"

// A skinned dialog for the class T, which names its template (T::IDD).
template <typename T> class CKDialog : public CKDialogBase
{
public:
    CKDialog() : CKDialogBase(T::IDD) {}
    explicit CKDialog(int templateId) : CKDialogBase(templateId) {}
};
