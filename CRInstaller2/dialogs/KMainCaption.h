#pragma once
#include "KCustomDrawToolTip.h"
#include "KViewBase.h"
#include "KWizardView.h"
#include <functional>
#include <memory>
#include <string>
#include <windows.h>

class CKCustomCaption;
class CKDialogAppeareaceDef;
class CKImage;

// The main dialog's caption buttons and the tooltip its views share. The third caption button is
// About in the first two views and whenever there is no help file, Help otherwise; About draws the
// skin's info pictures.
class CMainCaption
{
public:
    // texts: the wizard's skin texts by id; helpFile: the help file of the current language (empty
    // when there is none); showHelp: opens it.
    CMainCaption(std::function<std::wstring(const std::wstring&)> texts,
                 std::function<std::wstring()> helpFile, std::function<void()> showHelp);

    // The About pictures from the skin's folder; a missing one leaves the platform's button.
    void LoadPictures(CKDialogAppeareaceDef* appearance);
    // The balloon tooltip of the views, in the skin's colours and fonts.
    void CreateToolTip(HWND owner, CKDialogAppeareaceDef* appearance);
    CKCustomDrawToolTip& GetToolTip() { return m_tooltip; }
    // The tooltip's fonts and direction again after a language change.
    void ApplyLanguage(CKDialogAppeareaceDef* appearance, bool rightToLeft);

    // The third button for the view now shown; the caption is drawn again when it has a window.
    void UpdateThirdButton(WizardView active, CKCustomCaption& caption);
    bool IsThirdButtonAbout() const { return m_thirdIsAbout; }
    // The third button pressed: the help from views 3 to 6 when there is a help file, the About box
    // otherwise (modal, owned by owner).
    void OnThirdButton(WizardView active, HWND owner, CViewBase::Context& viewContext);
    // The tooltip of a caption button; empty for the others.
    std::wstring GetTooltipText(int code) const;
    // Draws the About button; false when the caption draws the button itself.
    bool DrawButton(HDC dc, int code, int state, const RECT& rect) const;

private:
    bool ShowsAbout(WizardView active) const;

    std::function<std::wstring(const std::wstring&)> m_texts;
    std::function<std::wstring()> m_helpFile;
    std::function<void()> m_showHelp;
    CKCustomDrawToolTip m_tooltip;
    bool m_thirdIsAbout = true;
    std::shared_ptr<const CKImage> m_infoPictures[3];
};
