#pragma once
#include "KViewBase.h"
#include <string>

// The title row of a category: the category's name and, on the first title, the column titles.
class CProgramTitleView : public CViewBase
{
public:
    CProgramTitleView(Context& context, std::wstring text, bool columnTitles);

    const std::wstring& GetText() const { return m_text; }
    bool HasColumnTitles() const { return m_columnTitles; }

protected:
    BOOL OnInitDialog() override;

private:
    std::wstring m_text;
    bool m_columnTitles;
};
