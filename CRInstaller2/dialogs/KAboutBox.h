#pragma once
#include "KViewBase.h"
#include <string>

// The about box: the skin's text with the program's version and copyright filled in.
class CKAboutBox : public CViewBase
{
public:
    explicit CKAboutBox(Context& context);
    // The text with "\n" turned into line feeds and the placeholders replaced.
    static std::wstring ComposeText(const std::wstring& text, const std::wstring& version,
                                    const std::wstring& copyright);

protected:
    BOOL OnInitDialog() override;
};
