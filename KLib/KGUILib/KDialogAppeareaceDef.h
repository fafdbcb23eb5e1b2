#pragma once
#include "KDialogSkinXmlConfig.h"
#include "KFont.h"
#include "KFormAppearance.h"
#include "KImage.h"
#include "KNameMap.h"
#include <functional>
#include <array>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

// The shared appearance of every skinned window: defaults, the skin reader, the current language,
// the display scale and the per-form appearance records. The program has exactly one.
class CKDialogAppeareaceDef
{
public:
    // Frame pictures in the order the skin names them.
    enum FramePicture
    {
        FrameCaption,
        FrameLeftTop,
        FrameTop,
        FrameRightTop,
        FrameLeft,
        FrameRight,
        FrameLeftBottom,
        FrameBottom,
        FrameRightBottom,
        FramePictureCount
    };
    // One caption button's pictures: "n", "s", "r", "nu", "su", "ru".
    struct CaptionButtonPictures
    {
        int code = 0; // 0 close, 1 maximise, 2 minimise, 3 help, 5 restore
        std::array<std::unique_ptr<CKImage>, 6> states;
    };

    CKDialogAppeareaceDef();
    virtual ~CKDialogAppeareaceDef();
    CKDialogAppeareaceDef(const CKDialogAppeareaceDef&) = delete;
    CKDialogAppeareaceDef& operator=(const CKDialogAppeareaceDef&) = delete;

    virtual void GetClientRect(HWND wnd, RECT& rect) const;
    virtual void SetLanguage(const std::wstring& code);
    virtual bool IsPushButton(HWND control) const;
    virtual bool IsCheckOrRadioButton(HWND control) const;
    // Text colour and the colours of states 1 to 7 (index 0 is the text colour) for a button.
    virtual void GetButtonColors(HWND control, const CNameMap* map, COLORREF colors[8]) const;
    virtual bool IsGroupBox(HWND control) const;
    virtual void GetDisabledAndHighlightColors(COLORREF& disabled, COLORREF& highlight) const;
    virtual bool IsPlainStatic(HWND control) const;
    virtual bool IsOwnerDrawComboWithStrings(HWND control) const;
    virtual bool GetComboSelColors(HWND control, const CNameMap* map, COLORREF& sel, COLORREF& selText) const;
    virtual bool IsListBox(HWND control) const;
    virtual bool GetListSelColors(HWND control, const CNameMap* map, COLORREF& sel, COLORREF& selText) const;
    // A popup gets a rounded-rectangle region over the whole window.
    virtual void OnSizePopup(HWND wnd);
    virtual std::optional<std::wstring> GetControlText(int controlId, const CNameMap& map) const;
    virtual std::optional<std::wstring> GetFormText(const CNameMap& map) const;

    // A control's colour with the record order: the form's control entry, the form's class entry,
    // the general record's control entry and class entry, then the general colour.
    bool ResolveControlColor(const CNameMap* map, int controlId, int classCode, COLORREF& color) const;
    // A state colour by control id * 65536 + state, then by state, form record before general.
    bool ResolveStateColor(const CNameMap* map, int controlId, int state, COLORREF& color) const;

    CKDialogSkinXmlConfig& GetSkin() { return m_skin; }
    const CKDialogSkinXmlConfig& GetSkin() const { return m_skin; }
    CKFormAppearance& GetGeneralRecord() { return m_general; }
    const CKFormAppearance& GetGeneralRecord() const { return m_general; }
    std::vector<std::unique_ptr<CKFormAppearance>>& GetFormRecords() { return m_forms; }
    // The record of the map's form when one was loaded, else the general record.
    const CKFormAppearance& GetRecord(const CNameMap* map) const;

    const std::wstring& GetLanguage() const { return m_language; }
    bool IsRightToLeftText() const { return m_rtlText; }
    bool IsMirrored() const { return m_mirrored; }
    double GetDisplayScale() const { return m_displayScale; }
    void SetDisplayScale(double scale) { m_displayScale = scale; }
    bool UseSkinStrings() const { return m_useSkinStrings; }
    void SetUseSkinStrings(bool on) { m_useSkinStrings = on; }

    HFONT GetControlFont() const { return m_controlFont.GetHandle(); }
    HFONT GetCaptionFont() const { return m_captionFont.GetHandle(); }

    // The frame and caption pictures of the skin (for the caption and frame painter), read through
    // the getters: the skin loader may leave them decoding in the background (SetPendingPictures).
    const std::array<std::unique_ptr<CKImage>, FramePictureCount>& GetFramePictures() const;
    bool HasFrameImages() const;
    const std::vector<CaptionButtonPictures>& GetCaptionButtons() const;
    // What puts the pictures in their places once decoded; run by the first getter (user-interface
    // thread only) or the next load. Null for none.
    void SetPendingPictures(std::function<void()> finish);
    void FinishPictures() const;

    // Written by the skin loader; the getters above are for readers.
    mutable std::array<std::unique_ptr<CKImage>, FramePictureCount> m_framePictures;
    mutable bool m_hasFrameImages = false;
    mutable std::vector<CaptionButtonPictures> m_captionButtons;

    COLORREF m_disabledTextColor = 0x808080;
    COLORREF m_highlightColor = 0xFFFFFF;
    COLORREF m_frameColors[2] = {0x7C7F7E, 0x7C7F7E};
    int m_captionIconGap = 5;
    int m_captionTitleMargin = 8;
    int m_cornerSize = 7;

protected:
    static std::wstring ClassName(HWND control);
    mutable std::function<void()> m_pendingPictures;
    static DWORD Style(HWND control);
    const CKFormAppearance* FindRecord(const CNameMap* map) const;

    CKFont m_controlFont;
    CKFont m_captionFont;
    CKFormAppearance m_general;
    std::vector<std::unique_ptr<CKFormAppearance>> m_forms;
    std::wstring m_language;
    bool m_rtlText = false;
    bool m_mirrored = false;
    double m_displayScale = 1.0;
    bool m_useSkinStrings = false;
    CKDialogSkinXmlConfig m_skin;
};
