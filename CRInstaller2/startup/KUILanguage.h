#pragma once
#include "KInstallMode.h"
#include "KViewBase.h"
#include <string>

// Switches the user-interface language: the current language, the context's configuration texts,
// its appearance's language and writing direction, its row pictures (mirrored once per change of
// direction), the direction of every view made afterwards, and the common texts. The caller
// re-applies the skin's fonts afterwards.
void SetUILanguage(const std::wstring& code, InstallMode mode, CViewBase::Context& context);
// The message dialog button texts and the error handler's texts again from the skin.
void LoadCommonUIStrings(const CKDialogSkinXmlConfig* skin);
// The text of a message dialog button by its result (1 OK, 2 Cancel, 6 Yes, 7 No); empty before
// the first language switch.
std::wstring GetCommonButtonText(int result);
