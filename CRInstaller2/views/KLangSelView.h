#pragma once
#include "KViewBase.h"
#include "KLangSelViewIds.h"
#include <memory>
#include <string>
#include <vector>

class CLangListBox;
class CKImage;

// View 1: the languages the setup configuration offers and the system supports, the start-up
// language selected.
class CLangSelView : public CViewBase
{
public:
    explicit CLangSelView(Context& context);
    ~CLangSelView() override;

    void SetStartupLanguage(const std::wstring& code) { m_startupCode = code; }
    const std::wstring& GetStartupLanguage() const { return m_startupCode; }
    // Fills the list once.
    void Init();
    void Refresh() override;
    // The code of the selected item; empty when none is selected.
    std::wstring GetSelectedLanguage() const;
    // The codes of the items, in item order.
    const std::vector<std::wstring>& GetListedCodes() const { return m_listed; }
    CLangListBox* GetListBox() const { return m_list; }

    // Whether a language can be offered: its locale is installed, or it is Filipino (1124).
    static bool IsLanguageAvailable(const std::wstring& code);

protected:
    BOOL OnInitDialog() override;
    bool MirrorControl(int id) const override { return id != IDC_LANG_SEL_LIST && id != IDC_LANG_SEL_PROMPT; }

private:
    CLangListBox* m_list = nullptr;
    std::vector<std::wstring> m_codes;
    std::vector<std::wstring> m_listed;
    std::wstring m_startupCode;
    bool m_filled = false;
    std::shared_ptr<const CKImage> m_selection;
};
