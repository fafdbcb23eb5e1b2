/*
 * Decides what the third caption button means, and supplies its pictures, its tooltip texts and
 * the balloon tooltip shared by the views. ShowsAbout makes the decision from the active view and
 * the help file; UpdateThirdButton stores it in m_thirdIsAbout, which drawing and tooltip texts
 * then read. A press evaluates ShowsAbout afresh instead of using the stored value.
 */
#include "KMainCaption.h"
#include "KAboutBox.h"
#include "KCustomCaption.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogSkinXmlConfig.h"
#include "KFileUtilities.h"
#include "KImage.h"
#include "KImagePainter.h"
#include "KMethodGuard.h"
#include "KSharedImages.h"
#include <commctrl.h>

namespace
{
const wchar_t* const kInfoPictures[3] = {L"btn_info_n", L"btn_info_r", L"btn_info_s"};
} // namespace

CMainCaption::CMainCaption(std::function<std::wstring(const std::wstring&)> texts,
                           std::function<std::wstring()> helpFile, std::function<void()> showHelp)
    : m_texts(std::move(texts)), m_helpFile(std::move(helpFile)), m_showHelp(std::move(showHelp))
{
}

void CMainCaption::LoadPictures(CKDialogAppeareaceDef* appearance)
{
    KMETHOD_BEGIN(L"CMainCaption::LoadPictures")
    if (!appearance)
        return;
    const std::wstring folder = appearance->GetSkin().GetSkinFolder();
    // The order is normal, hot, pressed, which DrawButton relies on. Each picture is loaded
    // separately, so one that fails does not keep the others from being used.
    for (int i = 0; i < 3; ++i)
    {
        // Read once at start-up already when the shared pictures came from the skin's folder.
        if ((m_infoPictures[i] = CKSharedImages::GetSharedFrom(folder, kInfoPictures[i])))
            continue;
        auto picture = std::make_shared<CKImage>();
        try
        {
            picture->Load(CKFileUtilities::ConcatPathname(folder, std::wstring(L"Resources\\") +
                                                                      kInfoPictures[i] + L".png"));
            // Blended by its alpha over the caption, as the shared pictures are.
            picture->Premultiply();
            m_infoPictures[i] = std::move(picture);
        }
        catch (const CKException&)
        {
            // The caption draws its own help button instead.
        }
    }
    KMETHOD_END
}

void CMainCaption::CreateToolTip(HWND owner, CKDialogAppeareaceDef* appearance)
{
    KMETHOD_BEGIN(L"CMainCaption::CreateToolTip")
    COLORREF background = 0xE1FFFF, title = 0, text = 0, caption = 0;
    // The colour is looked up now and captured by value, because the callback runs later, when the
    // locals of this method are gone.
    const bool captionColored =
        appearance && appearance->GetSkin().GetColor(L"c-dyn-tooltip-caption", caption);
    // Its window is made when a view first gives it a tool: the first view has none.
    m_tooltip.Create(owner, 200, TTS_BALLOON, [captionColored, caption](HWND tip) {
        ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
        RECT margin{};
        ::SendMessageW(tip, TTM_GETMARGIN, 0, LPARAM(&margin));
        // Adds to the margin the tooltip already has, so the other three sides keep their values.
        margin.bottom += 5;
        ::SendMessageW(tip, TTM_SETMARGIN, 0, LPARAM(&margin));
        if (captionColored)
            ::SendMessageW(tip, TTM_SETTIPTEXTCOLOR, caption, 0);
    });
    // Without a skin the tooltip still exists, with its delay and margin, but no colours or fonts
    // are set.
    if (!appearance)
        return;
    const CKDialogSkinXmlConfig& skin = appearance->GetSkin();
    skin.GetColor(L"c-dyn-tooltip-bk", background);
    skin.GetColor(L"c-dyn-tooltip-title", title);
    skin.GetColor(L"c-dyn-tooltip-text", text);
    m_tooltip.SetColors(background, title, text);
    HFONT titleFont = nullptr, textFont = nullptr;
    skin.GetFont(L"f-dyn-tooltip-title", titleFont);
    skin.GetFont(L"f-dyn-tooltip-text", textFont);
    m_tooltip.SetFonts(titleFont, textFont);
    KMETHOD_END
}

void CMainCaption::ApplyLanguage(CKDialogAppeareaceDef* appearance, bool rightToLeft)
{
    if (!appearance)
        return;
    // The fonts are fetched anew because the skin may answer differently after the language
    // change; the colours are not touched.
    HFONT title = nullptr, text = nullptr;
    appearance->GetSkin().GetFont(L"f-dyn-tooltip-title", title);
    appearance->GetSkin().GetFont(L"f-dyn-tooltip-text", text);
    m_tooltip.SetFonts(title, text);
    m_tooltip.SetRightToLeft(rightToLeft);
}

bool CMainCaption::ShowsAbout(WizardView active) const
{
    // The view is tested first, so the help file is not looked up at all in the first two views.
    return active == WizardView::Language || active == WizardView::Welcome || m_helpFile().empty();
}

void CMainCaption::UpdateThirdButton(WizardView active, CKCustomCaption& caption)
{
    KMETHOD_BEGIN(L"CMainCaption::UpdateThirdButton")
    m_thirdIsAbout = ShowsAbout(active);
    // The decision is already stored when the caption has no window yet, so a later drawing still
    // finds it.
    if (caption.GetWindow())
    {
        caption.Refresh();
        caption.Paint();
    }
    KMETHOD_END
}

void CMainCaption::OnThirdButton(WizardView active, HWND owner, CViewBase::Context& viewContext)
{
    KMETHOD_BEGIN(L"CMainCaption::OnThirdButton")
    // Decided by the view and the help file of this moment, as the button now shows them.
    if (!ShowsAbout(active))
    {
        m_showHelp();
        return;
    }
    CKAboutBox about(viewContext);
    about.DoModal(owner);
    KMETHOD_END
}

std::wstring CMainCaption::GetTooltipText(int code) const
{
    switch (code)
    {
    case CKCustomCaption::Close:
        return m_texts(L"ids-capt-close");
    case CKCustomCaption::Minimize:
        return m_texts(L"ids-capt-minimise");
    case CKCustomCaption::Help:
        return m_texts(m_thirdIsAbout ? L"ids-capt-about" : L"ids-capt-help");
    default:
        return std::wstring();
    }
}

bool CMainCaption::DrawButton(HDC dc, int code, int state, const RECT& rect) const
{
    // Help is left to the caption's own drawing; the pictures here are for About.
    if (code != CKCustomCaption::Help || !m_thirdIsAbout)
        return false;
    const int index = state == CKCustomCaption::Pressed ? 2 : state == CKCustomCaption::Hot ? 1 : 0;
    // A missing hot or pressed picture is replaced by the normal one. If that is missing too,
    // false is returned and the caption draws the button.
    const CKImage* picture = m_infoPictures[index] ? m_infoPictures[index].get() : m_infoPictures[0].get();
    if (!picture || picture->IsEmpty())
        return false;
    CKImagePainter::PaintImage(dc, rect, *picture, 1, 0.25);
    return true;
}
