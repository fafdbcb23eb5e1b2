/*
 * Builds and runs the skinned message box. KMessageBox fills a CKMessageDialog with title, text,
 * button results, picture and help data, then runs it modally and returns the code that ended it.
 * The setters for these only store values; OnInitDialog turns them into captions, a default
 * button, a picture and a fitted text, so they have to be called before DoModal. Clicks and help
 * requests then arrive in ProcessWindowMessage. Button texts, the warning picture, the string
 * source and the help settings belong to the process and share one mutex.
 */
#include "KMessageDialog.h"
#include "KSharedImages.h"
#include "KDialogSkinXmlConfig.h"
#include "KGdiHandle.h"
#include "KMessageLayout.h"
#include "KMethodGuard.h"
#include <htmlhelp.h>
#include <map>
#include <mutex>

namespace
{
// Guards the five variables below. It is not recursive, so it is released before a caller's
// function such as the string source is called.
std::mutex g_lock;
std::map<int, std::wstring> g_buttonTexts;
std::shared_ptr<const CKImage> g_warningPicture;
std::function<std::optional<std::wstring>(const std::wstring&)> g_stringSource;
bool g_uninstallMode = false;
std::wstring g_helpFile;

// The result is in the client coordinates that SetWindowPos expects for children of parent. Given
// exactly two points, MapWindowPoints treats them as a rectangle and keeps left and right in order
// when parent is mirrored.
RECT WindowRectIn(HWND window, HWND parent)
{
    RECT rc{};
    GetWindowRect(window, &rc);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}
} // namespace

CKMessageDialog::CKMessageDialog(int templateId, int textId, int pictureId, int buttonA, int buttonB,
                                 int buttonC)
    : CKDialog<CKMessageDialog>(templateId), m_textId(textId),
      m_pictureId(pictureId), m_buttonIds{buttonA, buttonB, buttonC}
{
}

void CKMessageDialog::SetButtonText(int result, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_buttonTexts[result] = text;
}

std::wstring CKMessageDialog::GetButtonText(int result)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_buttonTexts.find(result);
    return it == g_buttonTexts.end() ? std::wstring() : it->second;
}

// Each string is fetched before SetButtonText takes the lock, so getString may itself use
// functions that lock. Codes other than these four keep the text they had or stay without one.
void CKMessageDialog::LoadButtonTexts(const std::function<std::wstring(const std::wstring&)>& getString)
{
    KMETHOD_BEGIN(L"CKMessageDialog::LoadButtonTexts")
    SetButtonText(IDOK, getString(L"ids-ok"));
    SetButtonText(IDCANCEL, getString(L"ids-cancel"));
    SetButtonText(IDYES, getString(L"ids-yes"));
    SetButtonText(IDNO, getString(L"ids-no"));
    KMETHOD_END
}

void CKMessageDialog::SetWarningPicture(std::shared_ptr<const CKImage> picture)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_warningPicture = std::move(picture);
}

// The image list marks icon_exclamation as not blended, so Premultiply has to run exactly once on
// either path. The shared picture itself stays untouched because only the copy is changed. When
// the file does not exist, the picture stored earlier remains.
void CKMessageDialog::LoadWarningPicture(const CKDialogSkinXmlConfig& skin)
{
    KMETHOD_BEGIN(L"CKMessageDialog::LoadWarningPicture")
    // The shared pictures hold it unblended when they came from the skin's folder: copied, not read again.
    if (auto shared = CKSharedImages::GetSharedFrom(skin.GetSkinFolder(), L"icon_exclamation"))
    {
        auto picture = std::make_shared<CKImage>();
        picture->CopyFrom(*shared);
        picture->Premultiply();
        SetWarningPicture(std::move(picture));
        return;
    }
    const std::wstring path = skin.GetFixedPicturePath(L"icon_exclamation");
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    auto picture = std::make_shared<CKImage>();
    picture->Load(path);
    picture->Premultiply();
    SetWarningPicture(std::move(picture));
    KMETHOD_END
}

// One map serves all instances and lives until the process ends, so the pointer does not depend on
// the dialog.
const CNameMap* CKMessageDialog::GetNameMap() const
{
    static const CNameMap map(L"messagebox", {});
    return &map;
}

std::shared_ptr<const CKImage> CKMessageDialog::GetWarningPicture()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_warningPicture;
}

void CKMessageDialog::SetTitle(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKMessageDialog::SetTitle")
    m_title = text;
    KMETHOD_END
}

void CKMessageDialog::SetText(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKMessageDialog::SetText")
    m_text = KMessageLayout::NormaliseLineBreaks(text);
    KMETHOD_END
}

// The codes are kept in the order of m_buttonIds, so one index links a control, its caption and
// the result of a click on it.
void CKMessageDialog::SetButtons(unsigned type)
{
    KMETHOD_BEGIN(L"CKMessageDialog::SetButtons")
    const std::array<int, 3> results = KMessageLayout::ButtonResults(type);
    for (int i = 0; i < 3; ++i)
        m_results[i] = results[i];
    KMETHOD_END
}

// Other types leave m_picture as it is, null in a new dialog, and ShowPicture then gives its room
// to the text.
void CKMessageDialog::SetIcon(unsigned type)
{
    KMETHOD_BEGIN(L"CKMessageDialog::SetIcon")
    if (type == 0 || type == MB_ICONWARNING || type == 0x480)
        m_picture = GetWarningPicture();
    KMETHOD_END
}

void CKMessageDialog::SetHelpParams(int contextId, const std::wstring& helpFile)
{
    KMETHOD_BEGIN(L"CKMessageDialog::SetHelpParams")
    m_helpContextId = contextId;
    m_helpFile = helpFile;
    KMETHOD_END
}

// Without a context id the help file opens on its default topic.
void CKMessageDialog::ShowHelp()
{
    KMETHOD_BEGIN(L"CKMessageDialog::ShowHelp")
    if (m_helpContextId != 0)
        HtmlHelpW(m_hWnd, m_helpFile.c_str(), HH_HELP_CONTEXT, DWORD_PTR(m_helpContextId));
    else
        HtmlHelpW(m_hWnd, m_helpFile.c_str(), HH_DISPLAY_TOPIC, 0);
    KMETHOD_END
}

// The picture comes before the text because ShowPicture may widen the text control, and LayOutText
// works with the width it finds. A control that the template lacks is skipped.
BOOL CKMessageDialog::OnInitDialog()
{
    KMETHOD_BEGIN(L"CKMessageDialog::OnInitDialog")
    CKDialogBase::OnInitDialog();
    for (int i = 0; i < 3; ++i)
    {
        m_buttons[i] = GetDlgItem(m_buttonIds[i]);
        if (!m_buttons[i])
            continue;
        // Button type 4 has the results 7, 6 and 0: A and B get the texts for 7 and 6, and C, with
        // no text stored under 0, is hidden.
        const std::wstring text = GetButtonText(m_results[i]);
        if (text.empty())
            ShowWindow(m_buttons[i], SW_HIDE);
        else
            SetWindowTextW(m_buttons[i], text.c_str());
    }
    // Enter presses the middle button, or, when that one is not shown, the first one shown.
    for (int i : {1, 0, 2})
    {
        // The style bit is read because IsWindowVisible also needs a visible parent and would fail
        // here, before the dialog is shown.
        if (m_buttons[i] && (GetWindowLongW(m_buttons[i], GWL_STYLE) & WS_VISIBLE))
        {
            SendMessageW(m_hWnd, DM_SETDEFID, WPARAM(m_buttonIds[i]), 0);
            break;
        }
    }
    m_pictureWnd = GetDlgItem(m_pictureId);
    m_textWnd = GetDlgItem(m_textId);
    ShowPicture();
    if (m_textWnd)
        LayOutText();
    SetWindowTextW(m_hWnd, m_title.c_str());
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return TRUE;
    KMETHOD_END
}

void CKMessageDialog::ShowPicture()
{
    KMETHOD_BEGIN(L"CKMessageDialog::ShowPicture")
    if (!m_pictureWnd)
        return;
    m_pictureFrame.SubclassWindow(m_pictureWnd);
    if (m_picture)
    {
        m_pictureFrame.SetMode(0, 0.25);
        m_pictureFrame.LoadImage(m_picture);
        return;
    }
    // No picture: the text takes the picture's place, on the reading side.
    if (m_textWnd)
    {
        // Only the edge next to the picture moves: a picture starting at 10 and a text from 60 to
        // 300 give a text from 10 to 300.
        RECT text = WindowRectIn(m_textWnd, m_hWnd);
        const RECT picture = WindowRectIn(m_pictureWnd, m_hWnd);
        if (IsMirrored())
            text.right = picture.right;
        else
            text.left = picture.left;
        SetWindowPos(m_textWnd, nullptr, text.left, text.top, text.right - text.left, text.bottom - text.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(m_pictureWnd, SW_HIDE);
    KMETHOD_END
}

// DT_CALCRECT draws nothing and widens the empty rectangle to the text. DT_NOPREFIX counts an
// ampersand as a character, as the height measurement in LayOutText does.
int CKMessageDialog::MeasureSingleLine(HDC dc, const std::wstring& text) const
{
    RECT rc{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &rc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return rc.right - rc.left;
}

// Fits the words to the control's width, measures the wrapped height and makes room if it is too
// tall. With a control 60 high and a text 92 high, the controls below move down by 32, the text
// control grows by 32 and the dialog gains 16 at the top and 16 at the bottom.
void CKMessageDialog::LayOutText()
{
    KMETHOD_BEGIN(L"CKMessageDialog::LayOutText")
    RECT client{};
    GetClientRect(m_textWnd, &client);
    const int width = client.right - client.left;
    KWindowDC dc(m_textWnd);
    // A new DC has the system font selected, so without the control's own font the measured sizes
    // would not match what is shown.
    KSelectObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(m_textWnd, WM_GETFONT, 0, 0)));
    const std::wstring fitted = KMessageLayout::FitWords(
        m_text, width, [&](const std::wstring& word) { return MeasureSingleLine(dc.get(), word); });
    SetWindowTextW(m_textWnd, fitted.c_str());

    // With DT_WORDBREAK the rectangle keeps its width and is extended downwards, which gives the
    // wrapped height.
    RECT measured{0, 0, width, 0};
    DrawTextW(dc.get(), fitted.c_str(), int(fitted.size()), &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    const KMessageLayout::Growth growth =
        KMessageLayout::ComputeGrowth(measured.bottom - measured.top, client.bottom - client.top);
    if (growth.text <= 0)
        return;
    RECT textScreen{};
    GetWindowRect(m_textWnd, &textScreen);
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        RECT rc{};
        GetWindowRect(child, &rc);
        // Both rectangles are in screen coordinates here. A control that starts above the text's
        // old bottom edge keeps its place.
        if (child == m_textWnd || rc.top < textScreen.bottom)
            continue;
        const RECT local = WindowRectIn(child, m_hWnd);
        SetWindowPos(child, nullptr, local.left, local.top + growth.text, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const RECT text = WindowRectIn(m_textWnd, m_hWnd);
    SetWindowPos(m_textWnd, nullptr, 0, 0, text.right - text.left, text.bottom - text.top + growth.text,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT dialog{};
    GetWindowRect(m_hWnd, &dialog);
    dialog.top -= growth.dialogTop;
    dialog.bottom += growth.dialogBottom;
    SetWindowPos(m_hWnd, nullptr, dialog.left, dialog.top, dialog.right - dialog.left,
                 dialog.bottom - dialog.top, SWP_NOZORDER | SWP_NOACTIVATE);
    KMETHOD_END
}

// True means the message is dealt with; false leaves it to the frame. F1 arrives as WM_HELP, a
// help button as the command IDHELP.
bool CKMessageDialog::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    (void)lParam;
    if (message == WM_HELP)
    {
        KMETHOD_BEGIN(L"CKMessageDialog::OnHelp")
        ShowHelp();
        result = TRUE;
        return true;
        KMETHOD_END
    }
    // A zero high word is a click or a menu command; other notifications from the controls must
    // not close the box.
    if (message == WM_COMMAND && HIWORD(wParam) == 0)
    {
        const int id = LOWORD(wParam);
        if (id == IDHELP)
        {
            KMETHOD_BEGIN(L"CKMessageDialog::OnDialogHelp")
            ShowHelp();
            return true;
            KMETHOD_END
        }
        // The frame ends the dialog on the commands 1 to 8 itself.
        if (id < 1 || id > 8)
        {
            OnClickedButton(id);
            return true;
        }
    }
    return false;
}

// Finds the clicked control's result code and ends the dialog with what EndResultOfButton makes of
// it. With button type 15, a click on A has the result 12 and ends the dialog with 15. A help code
// opens the help and keeps the box open.
void CKMessageDialog::OnClickedButton(int id)
{
    KMETHOD_BEGIN(L"CKMessageDialog::OnClickedButton")
    for (int i = 0; i < 3; ++i)
    {
        if (id != m_buttonIds[i])
            continue;
        const int r = m_results[i];
        if (KMessageLayout::IsHelpResult(r))
        {
            ShowHelp();
            return;
        }
        const int end = KMessageLayout::EndResultOfButton(r);
        if (end > 0)
        {
            EndDialog(end);
            return;
        }
        break;
    }
    // A command that belongs to no button, such as 10 or 11, ends the dialog with its own id;
    // higher control ids leave it open.
    if (id >= 1 && id <= 11)
        EndDialog(id);
    KMETHOD_END
}

namespace KMessageBoxSettings
{
void SetStringSource(std::function<std::optional<std::wstring>(const std::wstring&)> source)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_stringSource = std::move(source);
}

// The source is copied under the lock and called after its release, so it may use functions that
// take the same mutex. A missing source or text gives an empty string.
std::wstring GetSkinString(const std::wstring& id)
{
    std::function<std::optional<std::wstring>(const std::wstring&)> source;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        source = g_stringSource;
    }
    if (!source)
        return std::wstring();
    return source(id).value_or(std::wstring());
}

void SetHelp(bool uninstallMode, const std::wstring& helpFile)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_uninstallMode = uninstallMode;
    g_helpFile = helpFile;
}
} // namespace KMessageBoxSettings

// The low four bits of buttons choose the button type and the next eight bits of icon the picture;
// other bits are dropped. Passing 0x34 for both gives button type 4 and icon 0x30, the warning.
int KMessageBox(const std::wstring& text, HWND parent, const std::wstring& caption, unsigned buttons,
                unsigned icon)
{
    KMETHOD_BEGIN(L"KMessageBox")
    CKMessageDialog dialog;
    dialog.SetTitle(caption.empty() ? CKDialogSkinXmlConfig::UnescapeLineBreaks(
                                          KMessageBoxSettings::GetSkinString(L"ids-app-name"))
                                    : caption);
    dialog.SetText(text);
    dialog.SetButtons(buttons & 0xF);
    dialog.SetIcon(icon & 0xFF0);
    bool uninstall;
    std::wstring helpFile;
    {
        // Both values are read under one lock so that they come from the same SetHelp call.
        std::lock_guard<std::mutex> lock(g_lock);
        uninstall = g_uninstallMode;
        helpFile = g_helpFile;
    }
    dialog.SetHelpParams(uninstall ? 2010 : 2000, helpFile);
    return int(dialog.DoModal(parent ? parent : GetActiveWindow()));
    KMETHOD_END
}
