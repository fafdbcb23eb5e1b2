#include "KViewBase.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogSkinXmlConfig.h"
#include "KException.h"
#include "KImagePainter.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KSubclassWnd.h"
#include "KWindowBoundary.h"
#include "KWindowServices.h"
#include <cstring>
#include <stdexcept>

namespace
{
// Skips a "sz_Or_Ord" field of a dialog template.
size_t SkipSzOrOrd(const std::vector<BYTE>& t, size_t at)
{
    if (at + 2 > t.size())
        throw std::runtime_error("truncated dialog template");
    WORD first;
    std::memcpy(&first, &t[at], 2);
    if (first == 0)
        return at + 2;
    if (first == 0xFFFF)
        return at + 4;
    while (at + 2 <= t.size())
    {
        WORD c;
        std::memcpy(&c, &t[at], 2);
        at += 2;
        if (c == 0)
            return at;
    }
    throw std::runtime_error("truncated dialog template");
}

template <class T> T Read(const std::vector<BYTE>& t, size_t at)
{
    if (at + sizeof(T) > t.size())
        throw std::runtime_error("truncated dialog template");
    T value;
    std::memcpy(&value, &t[at], sizeof(T));
    return value;
}

template <class T> void Write(std::vector<BYTE>& t, size_t at, T value)
{
    std::memcpy(&t[at], &value, sizeof(T));
}
} // namespace

CViewBase::Context& CViewBase::GetContext()
{
    static Context context;
    return context;
}

std::vector<CViewBase*>& CViewBase::GetViews()
{
    static std::vector<CViewBase*> views;
    return views;
}

CViewBase::CViewBase(int templateId, CNameMap map) : m_templateId(templateId), m_map(std::move(map))
{
    KLOGGED_BEGIN(L"CViewBase::CViewBase")
    if (const CKDialogAppeareaceDef* appearance = GetContext().appearance)
    {
        m_rtlText = appearance->IsRightToLeftText();
        m_mirrored = appearance->IsMirrored();
    }
    GetViews().push_back(this);
    KLOGGED_END
}

CViewBase::~CViewBase()
{
    KLOGGED_BEGIN(L"CViewBase::~CViewBase")
    for (CViewBase*& view : GetViews())
        if (view == this)
            view = nullptr;
    Destroy();
    KLOGGED_END
}

void CViewBase::Destroy()
{
    if (m_wnd && !m_modal)
    {
        HWND wnd = m_wnd;
        ::DestroyWindow(wnd);
    }
    m_wnd = nullptr;
    m_controls.clear();
}

void CViewBase::SetRightToLeft(bool text, bool layout)
{
    m_rtlText = text;
    m_mirrored = layout;
}

bool CViewBase::IsRightToLeftLanguage(const std::wstring& code)
{
    return _wcsicmp(code.c_str(), L"ar") == 0 || _wcsicmp(code.c_str(), L"iw") == 0;
}

CKDialogSkinXmlConfig* CViewBase::GetSkin()
{
    CKDialogAppeareaceDef* appearance = GetContext().appearance;
    return appearance ? &appearance->GetSkin() : nullptr;
}

std::wstring CViewBase::GetString(const std::wstring& id)
{
    KMETHOD_BEGIN(L"CViewBase::GetString")
    const CKDialogSkinXmlConfig* skin = GetSkin();
    std::wstring text = skin ? skin->GetString(id).value_or(std::wstring()) : std::wstring();
    for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return text;
    KMETHOD_END
}

std::vector<BYTE> CViewBase::BuildTemplate() const
{
    KMETHOD_BEGIN(L"CViewBase::BuildTemplate")
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(m_templateId), MAKEINTRESOURCEW(5));
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        throw K_WIN32_ERROR(1001).AddInfo(L"Dialog template", m_templateId, false);
    const BYTE* begin = static_cast<const BYTE*>(bytes);
    std::vector<BYTE> t(begin, begin + ::SizeofResource(module, found));
    if (Read<WORD>(t, 2) != 0xFFFF)
        throw K_ERROR_MSG(L"Not an extended dialog template.", 1001)
            .AddInfo(L"Dialog template", m_templateId, false);

    // The header: the fixed system font never; the right-to-left flags of the language.
    DWORD exStyle = Read<DWORD>(t, 8), style = Read<DWORD>(t, 12);
    style &= ~DWORD(DS_FIXEDSYS);
    if (m_mirrored)
        exStyle |= WS_EX_LAYOUTRTL;
    if (m_rtlText)
        exStyle |= WS_EX_RTLREADING;
    Write(t, 8, exStyle);
    Write(t, 12, style);
    const WORD count = Read<WORD>(t, 16);
    const short dialogWidth = Read<short>(t, 22);
    size_t at = 26;
    at = SkipSzOrOrd(t, at); // menu
    at = SkipSzOrOrd(t, at); // class
    at = SkipSzOrOrd(t, at); // title
    if (style & (DS_SETFONT | DS_SHELLFONT))
        at = SkipSzOrOrd(t, at + 6);
    for (WORD i = 0; i < count; ++i)
    {
        at = (at + 3) & ~size_t(3);
        DWORD itemEx = Read<DWORD>(t, at + 4);
        const short x = Read<short>(t, at + 12), cx = Read<short>(t, at + 16);
        const int id = int(Read<DWORD>(t, at + 20));
        if (m_rtlText)
            itemEx |= WS_EX_RTLREADING;
        Write(t, at + 4, itemEx);
        // Controls that keep their place: placed where the mirrored layout shows the template spot.
        if (m_mirrored && !MirrorControl(id))
            Write(t, at + 12, short(dialogWidth - x - cx));
        size_t next = SkipSzOrOrd(t, at + 24);
        next = SkipSzOrOrd(t, next);
        next += 2 + Read<WORD>(t, next);
        at = next;
    }
    return t;
    KMETHOD_END
}

HWND CViewBase::Create(HWND parent)
{
    KMETHOD_BEGIN(L"CViewBase::Create")
    if (m_wnd)
        return m_wnd;
    const std::vector<BYTE> t = BuildTemplate();
    m_modal = false;
    HWND wnd =
        ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                     parent, DialogProc, reinterpret_cast<LPARAM>(this));
    if (!wnd)
        throw K_WIN32_ERROR(1001).AddInfo(L"Dialog template", m_templateId, false);
    return m_wnd;
    KMETHOD_END
}

INT_PTR CViewBase::DoModal(HWND parent)
{
    KMETHOD_BEGIN(L"CViewBase::DoModal")
    const std::vector<BYTE> t = BuildTemplate();
    m_modal = true;
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                  parent, DialogProc, reinterpret_cast<LPARAM>(this));
    m_wnd = nullptr;
    m_controls.clear();
    m_modal = false;
    return result;
    KMETHOD_END
}

INT_PTR CALLBACK CViewBase::DialogProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    CViewBase* view = nullptr;
    if (message == WM_INITDIALOG)
    {
        view = reinterpret_cast<CViewBase*>(lParam);
        ::SetWindowLongPtrW(wnd, DWLP_USER, LONG_PTR(view));
        view->m_wnd = wnd;
    }
    else
        view = reinterpret_cast<CViewBase*>(::GetWindowLongPtrW(wnd, DWLP_USER));
    if (!view)
        return FALSE;
    INT_PTR answer = FALSE;
    KWindowBoundary::Run(L"CViewBase::DialogProc",
                         [&] { answer = view->HandleMessage(message, wParam, lParam); });
    if (message == WM_NCDESTROY)
    {
        ::SetWindowLongPtrW(wnd, DWLP_USER, 0);
        if (view->m_wnd == wnd)
            view->m_wnd = nullptr;
    }
    return answer;
}

INT_PTR CViewBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    switch (message)
    {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
            return TRUE;
        if (m_modal && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        {
            ::EndDialog(m_wnd, LOWORD(wParam));
            return TRUE;
        }
        break;
    default:
        break;
    }
    if (OnMessage(message, wParam, lParam, result))
    {
        ::SetWindowLongPtrW(m_wnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    switch (message)
    {
    case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(m_wnd, &client);
        PaintBackground(reinterpret_cast<HDC>(wParam), client);
        ::SetWindowLongPtrW(m_wnd, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        if (CKSubclassWnd::ReflectToControl(m_wnd, message, wParam, lParam, result))
        {
            if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
                return INT_PTR(result);
            ::SetWindowLongPtrW(m_wnd, DWLP_MSGRESULT, result);
            return TRUE;
        }
        if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN)
        {
            ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return INT_PTR(::GetStockObject(NULL_BRUSH));
        }
        break;
    default:
        if (message == CKWindowServices::PaintBackgroundMessage())
        {
            RECT client;
            ::GetClientRect(m_wnd, &client);
            PaintBackground(reinterpret_cast<HDC>(wParam), client);
            ::SetWindowLongPtrW(m_wnd, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

BOOL CViewBase::OnInitDialog()
{
    KMETHOD_BEGIN(L"CViewBase::OnInitDialog")
    ApplySkin();
    return TRUE;
    KMETHOD_END
}

bool CViewBase::OnCommand(int, int, HWND)
{
    return false;
}

bool CViewBase::OnMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

void CViewBase::PaintBackground(HDC dc, const RECT& client)
{
    KMETHOD_BEGIN(L"CViewBase::PaintBackground")
    CKDialogAppeareaceDef* appearance = GetContext().appearance;
    if (appearance)
    {
        appearance->GetSkin().LoadForm(&m_map);
        const CKFormAppearance& record = appearance->GetRecord(&m_map);
        if (record.backgroundKind == CKFormAppearance::BackgroundColor)
        {
            KBrushHandle brush(::CreateSolidBrush(record.backgroundColor));
            ::FillRect(dc, &client, brush.get());
            return;
        }
        if ((record.backgroundKind == CKFormAppearance::BackgroundImage ||
             record.backgroundKind == CKFormAppearance::BackgroundStretchedImage) &&
            record.backgroundImage && !record.backgroundImage->IsEmpty())
        {
            CKImagePainter::PaintImage(
                dc, client, *record.backgroundImage,
                record.backgroundKind == CKFormAppearance::BackgroundStretchedImage ? 1 : 0, 0.25);
            return;
        }
    }
    if (::GetWindowLongW(m_wnd, GWL_STYLE) & WS_CHILD)
        CKWindowServices::PaintParentBackground(m_wnd, dc);
    else
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    KMETHOD_END
}

void CViewBase::ApplySkin()
{
    KMETHOD_BEGIN(L"CViewBase::ApplySkin")
    CKDialogAppeareaceDef* appearance = GetContext().appearance;
    if (!appearance)
        return;
    CKDialogSkinXmlConfig& skin = appearance->GetSkin();
    skin.LoadForm(&m_map);
    if (!(::GetWindowLongW(m_wnd, GWL_STYLE) & WS_CHILD))
        if (auto title = skin.GetFormText(m_map))
            ::SetWindowTextW(m_wnd, title->c_str());
    for (HWND child = ::GetWindow(m_wnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    {
        const int id = ::GetDlgCtrlID(child);
        if (HFONT font = skin.GetControlFont(child, m_map))
            ::SendMessageW(child, WM_SETFONT, WPARAM(font), FALSE);
        else if (HFONT general = appearance->GetControlFont())
            ::SendMessageW(child, WM_SETFONT, WPARAM(general), FALSE);
        if (m_map.GetName(id))
            if (auto text = skin.GetControlText(id, m_map))
            {
                std::wstring value = *text;
                for (size_t at = value.find(L"\\n"); at != std::wstring::npos;
                     at = value.find(L"\\n", at + 1))
                    value.replace(at, 2, L"\n");
                ::SetWindowTextW(child, value.c_str());
            }
    }
    KMETHOD_END
}

void CViewBase::SetItemText(int id, const std::wstring& text)
{
    if (HWND item = GetItem(id))
    {
        ::SetWindowTextW(item, text.c_str());
        ::InvalidateRect(item, nullptr, TRUE);
    }
}

std::wstring CViewBase::GetItemText(int id) const
{
    HWND item = GetItem(id);
    if (!item)
        return std::wstring();
    std::wstring text(size_t(::GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(item, text.data(), int(text.size()))));
    return text;
}

void CViewBase::Report(const CKException& e) const
{
    KLOGGED_BEGIN(L"CViewBase::Report")
    if (GetContext().reportError)
        GetContext().reportError(e);
    else
        Log(KLOG_ERROR, L"%s\n", e.GetFullDescription().c_str());
    KLOGGED_END
}
