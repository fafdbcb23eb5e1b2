#include "KDialogBase.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogInitData.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KGdiHandle.h"
#include "KSubclassWnd.h"
#include "KWindowBoundary.h"
#include "KWindowServices.h"
#include <algorithm>
#include <cstring>
#include <atomic>

namespace
{
// The two direction defaults are copied by each constructor, so a change reaches only dialogs
// constructed afterwards. The corner size is read again whenever a region is made.
std::atomic<bool> g_defaultRtlText{false};
std::atomic<bool> g_defaultMirror{false};
std::atomic<int> g_cornerSize{10};

// Messages whose result the dialog procedure returns itself rather than through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message)
{
    switch (message)
    {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

bool IsColorMessage(UINT message)
{
    // The seven colour messages have consecutive numbers, 0x132 to 0x138, so a range test covers
    // them.
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}
} // namespace

CKDialogBase::CKDialogBase(int templateId) : m_templateId(templateId)
{
    m_rtlText = g_defaultRtlText;
    m_mirror = g_defaultMirror;
}

CKDialogBase::~CKDialogBase()
{
    KLOGGED_BEGIN(L"CKDialogBase::~CKDialogBase")
    // A modeless dialog that outlives its object must not reach it any more.
    if (m_hWnd && IsWindow(m_hWnd))
    {
        // The link is cut before DestroyWindow because that call sends further messages.
        // DialogProc then finds no object and returns, instead of calling virtual methods whose
        // derived part is already destroyed.
        SetWindowLongPtrW(m_hWnd, DWLP_USER, 0);
        DestroyWindow(m_hWnd);
    }
    KLOGGED_END
}

void CKDialogBase::SetDefaultRightToLeft(bool text, bool mirror)
{
    g_defaultRtlText = text;
    g_defaultMirror = mirror;
}

void CKDialogBase::SetCornerSize(int size)
{
    g_cornerSize = size;
}

int CKDialogBase::GetCornerSize()
{
    return g_cornerSize;
}

void CKDialogBase::ApplyRoundRegion(HWND hwnd)
{
    KMETHOD_BEGIN(L"CKDialogBase::ApplyRoundRegion")
    if (!hwnd || IsIconic(hwnd) || (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
        return;
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // The region is relative to the window's corner, so only the size matters. One is added
    // because GDI leaves out the right and bottom edge: a window from 100 to 300 gets a right edge
    // of 201.
    const int corner = g_cornerSize;
    KRegionHandle region(
        CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner, corner));
    // The window owns the region once it is set.
    if (region && SetWindowRgn(hwnd, region.get(), TRUE))
        region.release();
    KMETHOD_END
}

std::vector<DWORD> CKDialogBase::BuildTemplate()
{
    KMETHOD_BEGIN(L"CKDialogBase::BuildTemplate")
    CKDialogTemplate t = CKDialogTemplate::Load(GetModuleHandleW(nullptr), m_templateId);
    CKDialogTemplate::RewriteOptions options;
    options.rightToLeftText = m_rtlText;
    options.mirror = m_mirror;
    options.mirrorByLayout = m_mirrorByLayout;
    if (m_customTemplateHook)
    {
        options.headerHook = [this](CKDialogTemplate& header) { OnTemplateHeader(header); };
        options.itemHook = [this](KDialogItemTemplate& item) { OnTemplateItem(item); };
    }
    t.Rewrite(options);
    TakeDeferredItems(t);
    return t.Serialize();
    KMETHOD_END
}

void CKDialogBase::TakeDeferredItems(CKDialogTemplate& dialogTemplate)
{
    KMETHOD_BEGIN(L"CKDialogBase::TakeDeferredItems")
    m_deferredItems.clear();
    if (m_deferredIds.empty())
        return;
    auto deferred = [this](DWORD id) {
        return std::find(m_deferredIds.begin(), m_deferredIds.end(), int(id)) != m_deferredIds.end();
    };
    // Only an id that names one item finds that item again.
    std::map<DWORD, int> uses;
    for (const KDialogItemTemplate& item : dialogTemplate.items)
        ++uses[item.id];
    std::vector<KDialogItemTemplate> kept;
    DWORD after = 0;
    for (KDialogItemTemplate& item : dialogTemplate.items)
    {
        if (deferred(item.id))
        {
            m_deferredItems.push_back({std::move(item), after});
            continue;
        }
        if (item.id != 0 && LOWORD(item.id) != 0xFFFF && uses[item.id] == 1)
            after = item.id;
        kept.push_back(std::move(item));
    }
    dialogTemplate.items = std::move(kept);
    KMETHOD_END
}

HWND CKDialogBase::MakeDeferredItem(int id)
{
    KMETHOD_BEGIN(L"CKDialogBase::MakeDeferredItem")
    if (!m_hWnd)
        return nullptr;
    if (HWND made = GetDlgItem(id))
        return made;
    const auto found = std::find_if(m_deferredItems.begin(), m_deferredItems.end(),
                                    [id](const DeferredItem& d) { return int(d.item.id) == id; });
    if (found == m_deferredItems.end())
        return nullptr;
    const DeferredItem deferred = *found;
    m_deferredItems.erase(found);
    const KDialogItemTemplate& item = deferred.item;

    RECT rc{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(m_hWnd, &rc);
    const std::wstring className = item.ClassName();
    // A title given by number (a static's icon) goes to the control as the platform passes it.
    const wchar_t ordinal[] = {wchar_t(0xFFFF), wchar_t(item.title.id), 0};
    const wchar_t* title = item.title.isId ? ordinal : item.title.name.c_str();
    // The creation data as the platform hands it over: its size first.
    std::vector<BYTE> data;
    if (!item.extra.empty())
    {
        const WORD size = WORD(item.extra.size());
        data.resize(sizeof(size));
        memcpy(data.data(), &size, sizeof(size));
        data.insert(data.end(), item.extra.begin(), item.extra.end());
    }
    HWND wnd = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, className.c_str(), title,
                               item.style | WS_CHILD, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                               m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), data.empty() ? nullptr : data.data());
    if (!wnd)
        throw K_WIN32_ERROR(KE_NOT_INITIALIZED).AddInfo(L"control", std::to_wstring(id));
    // The tab order is the sibling order: the template's place, after the item before it.
    HWND before = deferred.after ? GetDlgItem(int(deferred.after)) : nullptr;
    SetWindowPos(wnd, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)))
        SendMessageW(wnd, WM_SETFONT, WPARAM(font), FALSE);
    std::vector<CKDialogInitData::Entry> strings =
        CKDialogInitData::Load(GetModuleHandleW(nullptr), m_templateId);
    strings.erase(std::remove_if(strings.begin(), strings.end(),
                                 [id](const CKDialogInitData::Entry& e) { return e.controlId != id; }),
                  strings.end());
    CKDialogInitData::Apply(m_hWnd, strings);
    OnDeferredItemMade(wnd);
    SkinControl(wnd);
    return wnd;
    KMETHOD_END
}

INT_PTR CKDialogBase::DoModal(HWND parent, LPARAM initParam)
{
    KMETHOD_BEGIN(L"CKDialogBase::DoModal")
    m_initParam = initParam;
    // Cleared on each opening, so an object used a second time does not treat its new window as
    // ready before OnInitDialog has run. The caller's parameter is kept in m_initParam because the
    // platform's own parameter carries the object.
    m_initialised = false;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    // Without a rewrite the platform loads the template from the resources itself.
    if (!NeedsRewrite())
        return DialogBoxParamW(module, MAKEINTRESOURCEW(m_templateId), parent, DialogProc,
                               reinterpret_cast<LPARAM>(this));
    std::vector<DWORD> bytes;
    try
    {
        bytes = BuildTemplate();
    }
    catch (const CKException& e)
    {
        Log(KLOG_ERROR, L"Dialog template %d: %s", m_templateId, e.GetFullDescription().c_str());
        // The same value DialogBoxParamW returns when it fails, so the caller has one failure
        // value to test.
        return -1;
    }
    return DialogBoxIndirectParamW(module, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), parent,
                                   DialogProc, reinterpret_cast<LPARAM>(this));
    KMETHOD_END
}

HWND CKDialogBase::Create(HWND parent, LPARAM initParam)
{
    KMETHOD_BEGIN(L"CKDialogBase::Create")
    m_initParam = initParam;
    m_initialised = false;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    if (!NeedsRewrite())
        return CreateDialogParamW(module, MAKEINTRESOURCEW(m_templateId), parent, DialogProc,
                                  reinterpret_cast<LPARAM>(this));
    std::vector<DWORD> bytes = BuildTemplate();
    // The platform reads the template during this call, so the local bytes may go when the method
    // returns while the window lives on.
    return CreateDialogIndirectParamW(module, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), parent,
                                      DialogProc, reinterpret_cast<LPARAM>(this));
    KMETHOD_END
}

bool CKDialogBase::EndDialog(INT_PTR result)
{
    return m_hWnd && ::EndDialog(m_hWnd, result);
}

INT_PTR CALLBACK CKDialogBase::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return KWindowBoundary::Run(L"CKDialogBase::DialogProc", INT_PTR(FALSE), [&]() -> INT_PTR {
        CKDialogBase* self;
        if (message == WM_INITDIALOG)
        {
            // At WM_INITDIALOG lParam is the object pointer given to the creating call. It is
            // stored in the window, where later messages find it.
            self = reinterpret_cast<CKDialogBase*>(lParam);
            SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            self->m_hWnd = hwnd;
        }
        else
            self = reinterpret_cast<CKDialogBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        // Null for messages that come before WM_INITDIALOG, such as WM_SETFONT, and after the link
        // has been cleared.
        if (!self)
            return FALSE;
        const INT_PTR r = self->Dispatch(message, wParam, lParam);
        // The last message a window gets. The link is cleared after Dispatch so that handlers
        // still have m_hWnd; the object must therefore not be deleted while this message is being
        // handled.
        if (message == WM_NCDESTROY)
        {
            SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            self->m_hWnd = nullptr;
        }
        return r;
    });
}

INT_PTR CKDialogBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    bool handled = false;
    if (IsColorMessage(message) && m_initialised)
    {
        // Colour requests of a child view go to its parent before anything else answers them.
        try
        {
            if (ProcessWindowMessage(message, wParam, lParam, result) ||
                CKSubclassWnd::ReflectToControl(m_hWnd, message, wParam, lParam, result))
                return static_cast<INT_PTR>(result);
            if (m_transparentControls)
            {
                if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN)
                    return FALSE;
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
            }
            if (!DelegateColorToParentIfNotPopup(message, wParam, lParam, result) &&
                !FrameMessage(message, wParam, lParam, result))
                return FALSE;
            return static_cast<INT_PTR>(result);
        }
        catch (const CKException& e)
        {
            ReportError(e);
            return FALSE;
        }
    }
    try
    {
        if (message == WM_INITDIALOG)
        {
            result = OnInitDialog();
            handled = true;
        }
        else
            handled = ProcessWindowMessage(message, wParam, lParam, result) ||
                      FrameMessage(message, wParam, lParam, result);
    }
    catch (const CKException& e)
    {
        // A failed handler is reported and counts as handled, with its neutral result.
        ReportError(e);
        handled = message != WM_INITDIALOG;
        result = 0;
        if (message == WM_INITDIALOG)
            return FALSE;
    }
    if (!handled)
        return FALSE;
    if (ReturnsDirectly(message))
        return static_cast<INT_PTR>(result);
    // Written only when it changes: each write is a round trip to the window server.
    if (GetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT) != result)
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

void CKDialogBase::ReportError(const CKException& e)
{
    KLOGGED_BEGIN(L"CKDialogBase::ReportError")
    HandleError(std::wstring(), e, m_hWnd);
    KLOGGED_END
}

bool CKDialogBase::ProcessWindowMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    // Handling nothing here lets each message go on to FrameMessage.
    return false;
}

void CKDialogBase::OnClosing(int) {}

void CKDialogBase::OnTemplateHeader(CKDialogTemplate&) {}

void CKDialogBase::OnTemplateItem(KDialogItemTemplate&) {}

void CKDialogBase::OnDeferredItemMade(HWND) {}

bool CKDialogBase::PaintBackground(HDC dc, const RECT&)
{
    KMETHOD_BEGIN(L"CKDialogBase::PaintBackground")
    if (m_background.GetWindow())
    {
        m_background.Erase(dc);
        return true;
    }
    // A popup with no background attached reports false, so the erase request goes on to the
    // helpers and then the platform. A child shows its parent's background instead.
    if (m_popup)
        return false;
    CKWindowServices::PaintParentBackground(m_hWnd, dc);
    return true;
    KMETHOD_END
}

void CKDialogBase::WBG_Paint(HDC dc, const RECT& client)
{
    KBrushHandle brush(CreateSolidBrush(m_background.GetColor()));
    FillRect(dc, &client, brush.get());
}

BOOL CKDialogBase::OnInitDialog()
{
    KMETHOD_BEGIN(L"CKDialogBase::OnInitDialog")
    m_popup = (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) == 0;
    // The frame paints the background; the class's brush would flash under it.
    SetClassLongPtrW(m_hWnd, GCLP_HBRBACKGROUND, 0);
    // The template's initial list and combo strings, which the platform leaves to the dialog.
    CKDialogInitData::Apply(m_hWnd, CKDialogInitData::Load(GetModuleHandleW(nullptr), m_templateId));
    // Comes before the flags below are read and the helpers attached, so that whatever it sets can
    // still take effect.
    ApplySkin();
    if (m_popup || m_ownBackground)
        m_background.Attach(m_hWnd, this);
    if (m_popup)
    {
        // WS_CAPTION consists of two bits, the border and the dialog frame. Comparing with the
        // full mask keeps a dialog that has just a border from being given a caption.
        if (m_customCaptionWanted && (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
        {
            FillCaption(m_caption);
            m_caption.Attach(m_hWnd, this);
        }
        CKBlendedWindow::Painter painter;
        SIZE pictureSize{};
        if (m_shadowWanted && GetShadowPainter(painter, pictureSize))
            m_shadow.Attach(m_hWnd, std::move(painter), pictureSize);
    }
    // From here on FrameMessage erases, paints and resizes. Earlier WM_SIZE messages were passed
    // over, which is why the first rounding is done right below.
    m_initialised = true;
    if (m_popup && m_roundRegionWanted)
        OnSizePopup();
    // TRUE lets the platform put the focus on its default control.
    return TRUE;
    KMETHOD_END
}

bool CKDialogBase::OnClose(int id)
{
    // Enter sends IDOK even when the dialog has no such button. The command is then swallowed and
    // the dialog stays open.
    KMETHOD_BEGIN(L"CKDialogBase::OnClose")
    if (id == IDOK && !GetDlgItem(IDOK))
        return true;
    // Called while the window and its controls still exist, so an override can read them.
    OnClosing(1);
    EndDialog(id);
    return true;
    KMETHOD_END
}

bool CKDialogBase::DelegateToParentIfNotPopup(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    KMETHOD_BEGIN(L"CKDialogBase::DelegateToParentIfNotPopup")
    if (m_popup)
        return false;
    HWND parent = GetParent(m_hWnd);
    if (!parent)
        return false;
    // The parent receives the message unchanged and its answer becomes this view's result.
    result = SendMessageW(parent, message, wParam, lParam);
    return true;
    KMETHOD_END
}

bool CKDialogBase::DelegateColorToParentIfNotPopup(UINT message, WPARAM wParam, LPARAM lParam,
                                                   LRESULT& result)
{
    KMETHOD_BEGIN(L"CKDialogBase::DelegateColorToParentIfNotPopup")
    if (m_popup || m_ownBackground)
        return false;
    HWND parent = GetParent(m_hWnd);
    if (!parent)
        return false;
    HDC dc = reinterpret_cast<HDC>(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    // Sent before the text colour and mode are set, because the parent's handler works on the same
    // device context and could overwrite them.
    result = SendMessageW(parent, message, wParam, lParam);
    // The parent's brush, with this view's own text colour over it.
    SetTextColor(dc, m_background.TextColorFor(control, message));
    SetBkMode(dc, TRANSPARENT);
    return true;
    KMETHOD_END
}

bool CKDialogBase::FrameMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    KMETHOD_BEGIN(L"CKDialogBase::FrameMessage")
    switch (message)
    {
    default:
        break;
    case WM_SIZE:
        if (m_popup && m_initialised && m_roundRegionWanted)
            OnSizePopup();
        break;
    case WM_ERASEBKGND:
        if (m_initialised)
        {
            RECT client{};
            GetClientRect(m_hWnd, &client);
            if (PaintBackground(reinterpret_cast<HDC>(wParam), client))
            {
                // A nonzero result tells the platform that the background is done. When
                // PaintBackground declines, the message goes on to the helpers below.
                result = 1;
                return true;
            }
        }
        break;
    case WM_PAINT:
        if (m_initialised)
        {
            OnPaint();
            result = 0;
            return true;
        }
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // These are the standard ids from IDOK to IDCLOSE: id 2, from Cancel or Esc, ends the
        // dialog with result 2. An id such as 1001 goes to the parent if this is a child view, and
        // otherwise stays unhandled.
        if (id >= 1 && id <= 8)
            return OnClose(id);
        return DelegateToParentIfNotPopup(message, wParam, lParam, result);
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        if (CKSubclassWnd::ReflectToControl(m_hWnd, message, wParam, lParam, result))
            return true;
        break;
    case WM_SETCURSOR:
        if (OnSetCursor(reinterpret_cast<HWND>(wParam)))
        {
            // TRUE stops further processing; otherwise the default handling would put the class
            // cursor back.
            result = TRUE;
            return true;
        }
        break;
    }
    // The number comes from a function call, so it cannot be a case label above.
    if (message == CKWindowServices::PaintBackgroundMessage() && m_initialised)
    {
        // A child asks for the background under it.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        result = PaintBackground(reinterpret_cast<HDC>(wParam), client) ? 1 : 0;
        return result != 0;
    }
    // The first helper that handles the message ends the search, so the caption goes before the
    // background and the background before the shadow.
    if (m_caption.ProcessMessage(message, wParam, lParam, result))
        return true;
    if (m_background.ProcessMessage(message, wParam, lParam, result))
        return true;
    return m_shadow.ProcessMessage(message, wParam, lParam, result);
    KMETHOD_END
}

void CKDialogBase::OnPaint()
{
    KMETHOD_BEGIN(L"CKDialogBase::OnPaint")
    PAINTSTRUCT ps{};
    // BeginPaint sends WM_ERASEBKGND when an erase is due, which leads back to PaintBackground
    // before the children are marked. It also clears the update region; otherwise WM_PAINT would
    // keep coming.
    BeginPaint(m_hWnd, &ps);
    // The background was painted over the children that share the area: they paint again on top.
    RepaintChildren(ps.rcPaint);
    EndPaint(m_hWnd, &ps);
    KMETHOD_END
}

void CKDialogBase::RepaintChildren(const RECT& area)
{
    KMETHOD_BEGIN(L"CKDialogBase::RepaintChildren")
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (!IsWindowVisible(child))
            continue;
        RECT rc{}, common{};
        GetWindowRect(child, &rc);
        // The area from BeginPaint is in client coordinates, so the child's screen rectangle is
        // converted before the two are compared.
        MapWindowPoints(HWND_DESKTOP, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        if (rc.left > rc.right)
            std::swap(rc.left, rc.right); // a mirrored window maps its corners the other way round
        // This only marks the child as invalid; it paints later, on its own WM_PAINT. Children
        // outside the area are left alone.
        if (IntersectRect(&common, &rc, &area))
            RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    KMETHOD_END
}

bool CKDialogBase::OnSetCursor(HWND control)
{
    HCURSOR cursor = nullptr;
    // An entry for the window goes before one for its id. Even an entry with a null cursor ends
    // the search, and the method then returns false.
    auto w = m_cursorByWindow.find(control);
    if (w != m_cursorByWindow.end())
        cursor = w->second;
    else
    {
        auto i = m_cursorById.find(GetDlgCtrlID(control));
        // The dialog itself is left out, since a top-level window has no meaningful control id.
        if (control != m_hWnd && i != m_cursorById.end())
            cursor = i->second;
    }
    if (!cursor)
        return false;
    SetCursor(cursor);
    return true;
}

void CKDialogBase::ButtonPressed(int code)
{
    KMETHOD_BEGIN(L"CKDialogBase::ButtonPressed")
    WPARAM command = 0;
    switch (code)
    {
    case CKCustomCaption::Close:
        command = SC_CLOSE;
        break;
    case CKCustomCaption::Maximize:
        command = SC_MAXIMIZE;
        break;
    case CKCustomCaption::Restore:
        command = SC_RESTORE;
        break;
    case CKCustomCaption::Minimize:
        command = SC_MINIMIZE;
        break;
    case CKCustomCaption::Help:
        command = SC_CONTEXTHELP;
        break;
    default:
        return;
    }
    // Posted rather than sent, so the caption's button handling finishes first. For Close, the
    // platform turns SC_CLOSE into WM_CLOSE and then into an IDCANCEL command, which arrives at
    // OnClose as id 2.
    PostMessageW(m_hWnd, WM_SYSCOMMAND, command, 0);
    KMETHOD_END
}

void CKDialogBase::CC_OnCaptionButton(int code, POINT)
{
    ButtonPressed(code);
}

std::wstring CKDialogBase::CC_GetTooltipText(int)
{
    return std::wstring();
}

std::wstring CKDialogBase::CC_GetAccessibleName(int code)
{
    KMETHOD_BEGIN(L"CKDialogBase::CC_GetAccessibleName")
    std::wstring name = CC_GetTooltipText(code);
    if (!name.empty())
        return name;
    struct Known
    {
        int code;
        const wchar_t* id;
        const wchar_t* fallback;
    };
    static const Known known[] = {{CKCustomCaption::Close, L"ids-capt-close", L"Close"},
                                  {CKCustomCaption::Minimize, L"ids-capt-minimise", L"Minimise"},
                                  {CKCustomCaption::Maximize, L"ids-capt-maximise", L"Maximise"},
                                  {CKCustomCaption::Help, L"ids-capt-help", L"Help"}};
    for (const Known& k : known)
    {
        if (k.code != code)
            continue;
        // An empty skin string counts as missing, so a listed button always has a name.
        if (CKDialogAppeareaceDef* app = GetAppearance())
            if (auto text = app->GetSkin().GetString(k.id); text && !text->empty())
                return *text;
        return k.fallback;
    }
    return std::wstring();
    KMETHOD_END
}

void CKDialogBase::CC_DrawText(HDC dc, const std::wstring& text, const RECT& rect, bool)
{
    // Without a caption font the platform's stock GUI font is used.
    KSelectObject font(dc, m_captionFont ? m_captionFont : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, m_captionColor);
    SetBkMode(dc, TRANSPARENT);
    // DrawTextW wants a rectangle it may write to, hence the copy. With the flags below an
    // ampersand is drawn as it stands, and a title too long for the rectangle ends in an ellipsis.
    RECT rc = rect;
    DrawTextW(dc, text.c_str(), int(text.size()), &rc,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}
