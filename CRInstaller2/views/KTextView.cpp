/*
 * Shows an HTML document in one of two controls, chosen once when the dialog is initialised: a
 * hosted web browser, or a rich-edit control if the probe or the browser's creation fails.
 * LoadFile then follows that choice through m_browser, either navigating to a file URL or
 * converting the HTML to blocks of text and formatting them. Both controls fill the view and are
 * refitted on each WM_SIZE. OLE is initialised before either is tried and released only after the
 * browser and the window are gone.
 */
#include "KTextView.h"
#include "KDialogSkinXmlConfig.h"
#include "KFileUtilities.h"
#include "KHtmlText.h"
#include "KMethodGuard.h"
#include <commctrl.h>
#include <exdisp.h>
#include <fstream>
#include <iterator>
#include <ole2.h>
#include <richedit.h>

namespace
{
// {25336920-03F9-11cf-8FD0-00AA00686F13}
const CLSID kHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
const wchar_t kWebBrowser[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

// Creates the document object and drops it at once; only success matters. COM must already be
// initialised on the thread, which OnInitDialog sees to before it calls the probe.
bool ProbeHtml()
{
    IUnknown* unknown = nullptr;
    const HRESULT hr = ::CoCreateInstance(kHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr) && unknown)
    {
        unknown->Release();
        return true;
    }
    return false;
}

std::string ReadBytes(const std::wstring& path)
{
    // Binary mode keeps the bytes unchanged for DecodeBytes. A file that cannot be opened reads as
    // an empty string.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

std::function<bool()>& CTextView::HtmlAvailableProbe()
{
    // One probe for the whole process, handed out by reference: a replacement affects the views
    // initialised after it, not those that have already chosen their control.
    static std::function<bool()> probe = ProbeHtml;
    return probe;
}

CTextView::CTextView(Context& context) : CViewBase(context, IDD_TEXT_VIEW, CNameMap(L"text-view", {})) {}

// The order matters: the browser reference goes first, then the window that hosts the control, and
// OLE last, since COM objects must not be used once it is uninitialised. Destroy is called here
// because the base destructor would run it only after OleUninitialize.
CTextView::~CTextView()
{
    KLOGGED_BEGIN(L"CTextView::~CTextView")
    if (m_browser)
        m_browser->Release();
    m_browser = nullptr;
    Destroy();
    if (m_oleInitialized)
        ::OleUninitialize();
    KLOGGED_END
}

BOOL CTextView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CTextView::OnInitDialog")
    const HRESULT hr = ::OleInitialize(nullptr);
    // S_FALSE, meaning OLE was already initialised on this thread, counts as success too and needs
    // its own OleUninitialize.
    m_oleInitialized = SUCCEEDED(hr);
    if (!HtmlAvailableProbe()() || !CreateBrowser())
        CreateTextControl();
    CViewBase::OnInitDialog();
    PositionBrowser();
    return TRUE;
    KMETHOD_END
}

// Returns false on every failure, with m_host and m_browser both null, so that OnInitDialog can
// fall back to the text control.
bool CTextView::CreateBrowser()
{
    KMETHOD_BEGIN(L"CTextView::CreateBrowser")
    // The platform's host window for embedded controls.
    using InitFn = BOOL(WINAPI*)();
    using GetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);
    HMODULE atl = ::LoadLibraryW(L"atl.dll");
    if (!atl)
        return false;
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(::GetProcAddress(atl, "AtlAxWinInit")));
    auto getControl =
        reinterpret_cast<GetControlFn>(reinterpret_cast<void*>(::GetProcAddress(atl, "AtlAxGetControl")));
    // AtlAxWinInit registers the "AtlAxWin" window class, so it has to succeed before the host
    // window is created.
    if (!init || !getControl || !init())
        return false;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The host takes its window text as the name of the control to create, here the browser's
    // class id.
    m_host = ::CreateWindowExW(0, L"AtlAxWin", kWebBrowser, WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                               client.bottom, m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!m_host)
        return false;
    IUnknown* unknown = nullptr;
    if (FAILED(getControl(m_host, &unknown)) || !unknown ||
        FAILED(unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser))))
        m_browser = nullptr;
    // AtlAxGetControl hands out a counted reference, released here; m_browser keeps its own from
    // QueryInterface until the destructor.
    if (unknown)
        unknown->Release();
    if (!m_browser)
    {
        ::DestroyWindow(m_host);
        m_host = nullptr;
        return false;
    }
    return true;
    KMETHOD_END
}

namespace
{
// The read-only text keeps the keys that scroll it; Tab, Escape and Enter stay the dialog's, so a
// keyboard user can leave the text and answer the view.
LRESULT CALLBACK ReadOnlyTextKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) noexcept
{
    LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
    // The control answers first and only these bits are cleared, so the others survive: an answer
    // of 0x8F becomes 0x89, which still holds DLGC_WANTARROWS for the arrow keys.
    if (message == WM_GETDLGCODE)
        result &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return result;
}
} // namespace

// Loading riched20.dll registers the window class that the control is made from. Nothing is left
// to fall back on here, so a failed creation raises.
void CTextView::CreateTextControl()
{
    KMETHOD_BEGIN(L"CTextView::CreateTextControl")
    ::LoadLibraryW(L"riched20.dll");
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_text = ::CreateWindowExW(0, RICHEDIT_CLASSW, L"",
                               // A tab stop: a keyboard user scrolls what they are asked to accept.
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
                                   ES_AUTOVSCROLL,
                               0, 0, client.right, client.bottom, m_hWnd,
                               reinterpret_cast<HMENU>(TextControlId), ::GetModuleHandleW(nullptr), nullptr);
    if (!m_text)
        throw K_WIN32_ERROR(1001).AddInfo(L"Window class", RICHEDIT_CLASSW);
    // A mirrored view would mirror the control too, and its right-aligned right-to-left
    // paragraphs would then stand on the left: the paragraphs carry the direction instead.
    const LONG_PTR exStyle = ::GetWindowLongPtrW(m_text, GWL_EXSTYLE);
    if (exStyle & WS_EX_LAYOUTRTL)
        ::SetWindowLongPtrW(m_text, GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_LAYOUTRTL));
    ::SendMessageW(m_text, EM_SETBKGNDCOLOR, 0, LPARAM(::GetSysColor(COLOR_WINDOW)));
    ::SetWindowSubclass(m_text, ReadOnlyTextKeys, 1, 0);
    KMETHOD_END
}

// Runs once after creation and again on each WM_SIZE. At most one of the two controls exists; a
// size message that comes before either is created does nothing.
void CTextView::PositionBrowser()
{
    KMETHOD_BEGIN(L"CTextView::PositionBrowser")
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    if (m_host)
    {
        // Without the scroll bar flag the browser's own bar lies outside the view.
        const int width = client.right + (m_scrollBar ? 0 : ::GetSystemMetrics(SM_CXVSCROLL));
        ::SetWindowPos(m_host, nullptr, 0, 0, width, client.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_text)
    {
        ::SetWindowPos(m_text, nullptr, 0, 0, client.right, client.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The text keeps a margin from the view's edges.
        RECT text{};
        ::GetClientRect(m_text, &text);
        ::InflateRect(&text, -10, -6);
        // A view no wider than 20 or no higher than 12 pixels leaves no room inside the margins,
        // and the formatting rectangle then stays as it was. A client area of 400 by 200 gives 10,
        // 6, 390, 194.
        if (text.right > text.left && text.bottom > text.top)
            ::SendMessageW(m_text, EM_SETRECT, 0, LPARAM(&text));
    }
    KMETHOD_END
}

bool CTextView::OnMessage(UINT message, WPARAM, LPARAM, LRESULT&)
{
    if (message == WM_SIZE)
        PositionBrowser();
    // Left unhandled, so that the size message also gets its normal processing.
    return false;
}

std::wstring CTextView::ConvertFilenameToURL(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CTextView::ConvertFilenameToURL")
    return L"file:///" + CKFileUtilities::SetPathSeparator(path, L'/');
    KMETHOD_END
}

// Resolves a relative path against the current directory. The document is recorded last, so a
// missing file or a refused navigation leaves the earlier one in GetDocument.
void CTextView::LoadFile(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CTextView::LoadFile")
    const std::wstring absolute =
        CKFileUtilities::MakeAbsolutePath(CKFileUtilities::GetCurrentDirectoryW(), path);
    if (!CKFileUtilities::FileExists(absolute))
        throw CKException(L"Failed to open file.", 1016, L"TextView", __LINE__, L"CTextView::LoadFile")
            .AddInfo(L"HTML file", absolute);
    if (m_browser)
    {
        BSTR url = ::SysAllocString(ConvertFilenameToURL(absolute).c_str());
        const HRESULT hr = m_browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
        ::SysFreeString(url);
        if (FAILED(hr))
            throw CKException(L"Failed to open file.", 1016, L"TextView", __LINE__, L"CTextView::LoadFile")
                .AddInfo(L"HTML file", absolute)
                .AddInfo(L"Result", int64_t(uint32_t(hr)), true);
    }
    else
        ShowAsText(absolute);
    m_document = absolute;
    KMETHOD_END
}

// Formatting works on the current selection, so the steps depend on their order: text first, then
// font and paragraph format for everything, then the headings, whose bold and size the general
// font would otherwise overwrite.
void CTextView::ShowAsText(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CTextView::ShowAsText")
    if (!m_text)
        return;
    const std::vector<KHtmlText::Block> blocks = KHtmlText::ToBlocks(KHtmlText::DecodeBytes(ReadBytes(path)));
    const std::wstring text = KHtmlText::ToText(blocks);
    ::SetWindowTextW(m_text, text.c_str());

    // The whole text: the view's font, the language's direction.
    CHARRANGE all{0, -1};
    ::SendMessageW(m_text, EM_EXSETSEL, 0, LPARAM(&all));
    if (HFONT font = HFONT(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)))
        ::SendMessageW(m_text, WM_SETFONT, WPARAM(font), FALSE);
    PARAFORMAT2 paragraph{};
    paragraph.cbSize = sizeof(paragraph);
    // PFM_SPACEAFTER is in the mask while the spacing field stays zero, which removes any space
    // after paragraphs; the gaps come from the text's own line breaks.
    paragraph.dwMask = PFM_RTLPARA | PFM_ALIGNMENT | PFM_SPACEAFTER;
    paragraph.wEffects = IsRightToLeftText() ? PFE_RTLPARA : 0;
    paragraph.wAlignment = IsRightToLeftText() ? PFA_RIGHT : PFA_LEFT;
    ::SendMessageW(m_text, EM_SETPARAFORMAT, 0, LPARAM(&paragraph));

    // Headings in bold: the control counts a line break as one character.
    LONG at = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // These offsets must match the layout ToText produces: one break between neighbouring list
        // items, two between other blocks, and two characters before an item's text. A heading
        // "Terms" covers 0 to 5, a paragraph "Hello" after it 7 to 12, and a list item's text then
        // starts at 16.
        if (i > 0)
            at += (blocks[i].kind == KHtmlText::Block::ListItem &&
                   blocks[i - 1].kind == KHtmlText::Block::ListItem)
                      ? 1
                      : 2;
        const LONG start = at + (blocks[i].kind == KHtmlText::Block::ListItem ? 2 : 0);
        at = start + LONG(blocks[i].text.size());
        if (blocks[i].kind != KHtmlText::Block::Heading)
            continue;
        CHARRANGE range{start, at};
        ::SendMessageW(m_text, EM_EXSETSEL, 0, LPARAM(&range));
        CHARFORMAT2W format{};
        format.cbSize = sizeof(format);
        format.dwMask = CFM_BOLD | CFM_SIZE;
        format.dwEffects = CFE_BOLD;
        // Heights are in twips, twenty to a point: 14 points for a top heading, 11 for the others.
        format.yHeight = blocks[i].level <= 1 ? 280 : 220;
        ::SendMessageW(m_text, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
    }
    CHARRANGE none{0, 0};
    ::SendMessageW(m_text, EM_EXSETSEL, 0, LPARAM(&none));
    ::SendMessageW(m_text, WM_VSCROLL, SB_TOP, 0);
    KMETHOD_END
}

std::wstring CTextView::GetShownText() const
{
    if (!m_text)
        return std::wstring();
    GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
    const LRESULT count = ::SendMessageW(m_text, EM_GETTEXTLENGTHEX, WPARAM(&length), 0);
    // One character more than the text, for the terminating null that EM_GETTEXTEX writes; the
    // final resize cuts it off. The length is asked in characters, but the buffer size is passed
    // in bytes. 1200 is the UTF-16 code page.
    std::wstring text(size_t(count > 0 ? count : 0) + 1, L'\0');
    GETTEXTEX get{DWORD(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    const LRESULT got = ::SendMessageW(m_text, EM_GETTEXTEX, WPARAM(&get), LPARAM(text.data()));
    text.resize(size_t(got > 0 ? got : 0));
    return text;
}
