#pragma once
#include "KCustomCaption.h"
#include "KDialogTemplate.h"
#include "KWndShadow.h"
#include <map>
#include <memory>
#include <vector>

class CKDialogAppeareaceDef;
class CKImage;
class CKSubclassWnd;
class CNameMap;
#include "KUIErrorHandler.h"
#include "KWndBackGround.h"
#include <windows.h>

// The code every skinned dialog shares; CKDialog<T> adds only T's template and handlers.
class CKDialogBase : public CKUIErrorHandler,
                     protected CKWndBackGround::CClient,
                     protected CKCustomCaption::CClient
{
public:
    explicit CKDialogBase(int templateId);
    ~CKDialogBase() override;
    CKDialogBase(const CKDialogBase&) = delete;
    CKDialogBase& operator=(const CKDialogBase&) = delete;

    // The modal run: the result the dialog ended with, -1 when it could not be created.
    INT_PTR DoModal(HWND parent = nullptr, LPARAM initParam = 0);
    // A modeless dialog; nullptr when it could not be created.
    HWND Create(HWND parent, LPARAM initParam = 0);

    HWND GetHwnd() const { return m_hWnd; }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    bool EndDialog(INT_PTR result);
    int GetTemplateId() const { return m_templateId; }
    LPARAM GetInitParam() const { return m_initParam; }
    bool IsPopup() const { return m_popup; }
    bool IsInitialised() const { return m_initialised; }
    CKWndBackGround& GetBackGround() { return m_background; }
    CKCustomCaption& GetCaption() { return m_caption; }
    CKWndShadow& GetShadow() { return m_shadow; }
    // The cursor shown over a control, by its window or its id.
    void SetCursorFor(HWND control, HCURSOR cursor) { m_cursorByWindow[control] = cursor; }
    void SetCursorForId(int id, HCURSOR cursor) { m_cursorById[id] = cursor; }

    // Template flags; any of them makes the template be rewritten before creation.
    void SetRightToLeft(bool text, bool mirror)
    {
        m_rtlText = text;
        m_mirror = mirror;
    }
    bool IsRightToLeftText() const { return m_rtlText; }
    bool IsMirrored() const { return m_mirror; }
    // Mirrors through the platform's mirrored layout rather than by moving the template's items.
    void SetMirrorByLayout(bool on) { m_mirrorByLayout = on; }
    void SetCustomTemplateHook(bool on) { m_customTemplateHook = on; }
    void SetCustomCaptionWanted(bool on) { m_customCaptionWanted = on; }
    void SetShadowWanted(bool on) { m_shadowWanted = on; }
    void SetRoundRegionWanted(bool on) { m_roundRegionWanted = on; }
    // Static texts and buttons draw over whatever the dialog painted under them (no brush of their
    // own); list and edit colours stay the platform's.
    void SetTransparentControls(bool on) { m_transparentControls = on; }

    // The program's one appearance object (none: the platform's look with the frame's defaults).
    static void SetAppearance(CKDialogAppeareaceDef* appearance);
    static CKDialogAppeareaceDef* GetAppearance();
    // The shared shadow picture ("shadow" of the skin's fixed pictures).
    static void SetShadowPicture(std::shared_ptr<const CKImage> picture);
    // The skin's name map of the dialog (none: the "general" form).
    virtual const CNameMap* GetNameMap() const;
    // Sets the skin's fonts (and, with skin strings in use, texts) on the direct children again.
    void ApplyFonts();

    // Leaves a template item out when the dialog is made, for a control that is seldom shown: each
    // control made costs the first view its time. Call before the dialog is made.
    void DeferItem(int id) { m_deferredIds.push_back(id); }
    // A deferred item's window, made now when it is not yet, as the template would have made it:
    // its class, styles, place and place in the tab order, the dialog's font and the template's
    // initial strings; then OnDeferredItemMade, then the skin's font, text and control. Null when
    // the id is no deferred item of the template.
    HWND MakeDeferredItem(int id);

    // The right-to-left flags every new dialog starts with (the user-interface language's).
    static void SetDefaultRightToLeft(bool text, bool mirror);
    // The corner size of the rounded region of pop-up dialogs.
    static void SetCornerSize(int size);
    static int GetCornerSize();
    // Applies the rounded region to a pop-up window (not while minimised).
    static void ApplyRoundRegion(HWND hwnd);

protected:
    // T's own message handlers, before the frame's; true when handled (result in result).
    virtual bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The frame's initialisation; T's own runs first and calls this one.
    virtual BOOL OnInitDialog();
    // Called with 1 before the dialog ends on a command.
    virtual void OnClosing(int flag);
    virtual void OnTemplateHeader(CKDialogTemplate& dialogTemplate);
    virtual void OnTemplateItem(KDialogItemTemplate& item);
    // A deferred item was just made, before the skin takes it over.
    virtual void OnDeferredItemMade(HWND item);
    // The skin's part of the initialisation: background, caption font and colour, fonts, texts and
    // the skinned controls.
    virtual void ApplySkin();
    // The parts of ApplySkin: the background object for the form (and the own-background flag),
    // and the text colours and caption font of the form.
    void ApplyBackground(CKDialogAppeareaceDef& app);
    void ApplyColors(CKDialogAppeareaceDef& app);
    // The skin's font and text, and its control, for one child.
    void ApplyFontTo(HWND child);
    void SubclassControl(HWND child);
    void SkinControl(HWND child); // both
    // With an appearance, each direct child in turn.
    void ForEachChild(void (CKDialogBase::*apply)(HWND));
    // Paints the dialog's background into dc at the client size: the background object when it
    // paints this window, else a child's parent's background; false leaves it to the platform.
    virtual bool PaintBackground(HDC dc, const RECT& client);
    // The appearance's answer to a size change of a pop-up: its rounded region.
    void OnSizePopup();
    void WBG_Paint(HDC dc, const RECT& client) override;
    // The appearance's part: caption geometry and pictures (nothing by default, the system's sizes).
    virtual void FillCaption(CKCustomCaption& caption);
    // The shadow picture: false when the dialog has none.
    virtual bool GetShadowPainter(CKBlendedWindow::Painter& painter, SIZE& pictureSize);
    // A caption button was pressed; by default the matching system command.
    virtual void ButtonPressed(int code);

    void CC_DrawCaptionBackground(HDC dc, const RECT& caption, bool active) override;
    void CC_DrawFrameEdge(HDC dc, int edge, const RECT& rect, bool active) override;
    void CC_DrawButton(HDC dc, int code, int state, bool active, const RECT& rect) override;
    std::wstring CC_GetTooltipText(int code) override;
    // The tooltip, else the skin's caption text, else the button's English name.
    std::wstring CC_GetAccessibleName(int code) override;
    void CC_OnCaptionButton(int code, POINT point) override;
    void CC_DrawText(HDC dc, const std::wstring& text, const RECT& rect, bool active) override;

    COLORREF m_captionColor = RGB(0xFF, 0xFF, 0xFF);
    COLORREF m_frameColor = RGB(0x7E, 0x7F, 0x7C);
    HFONT m_captionFont = nullptr;

    // A child dialog sends its command on to its parent; a pop-up leaves it to the platform.
    bool DelegateToParentIfNotPopup(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool DelegateColorToParentIfNotPopup(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnClose(int id);
    void ReportError(const CKException& e);
    // The children that intersect the area (client coordinates) paint again over the background.
    void RepaintChildren(const RECT& area);

    HWND m_hWnd = nullptr;
    bool m_ownBackground = false;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    bool FrameMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnSetCursor(HWND control);
    void OnPaint();
    bool NeedsRewrite() const
    {
        return m_customTemplateHook || m_rtlText || m_mirror || !m_deferredIds.empty();
    }
    std::vector<DWORD> BuildTemplate();
    // Takes the deferred items out of the rewritten template.
    void TakeDeferredItems(CKDialogTemplate& dialogTemplate);

    int m_templateId;
    LPARAM m_initParam = 0;
    bool m_popup = true;
    bool m_initialised = false;
    bool m_rtlText = false;
    bool m_mirror = false;
    bool m_customTemplateHook = false;
    bool m_customCaptionWanted = true;
    bool m_shadowWanted = true;
    bool m_roundRegionWanted = true;
    bool m_transparentControls = false;
    bool m_mirrorByLayout = false;
    CKWndBackGround m_background;
    CKCustomCaption m_caption;
    CKWndShadow m_shadow;
    std::map<HWND, HCURSOR> m_cursorByWindow;
    std::map<int, HCURSOR> m_cursorById;
    std::vector<std::unique_ptr<CKSubclassWnd>> m_controls;
    std::shared_ptr<const CKImage> m_backgroundPicture;
    struct DeferredItem
    {
        KDialogItemTemplate item;
        DWORD after = 0; // the nearest earlier item with an id of its own; 0: the first
    };
    std::vector<int> m_deferredIds;
    std::vector<DeferredItem> m_deferredItems;
};
