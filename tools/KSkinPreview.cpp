// Shows a test dialog dressed in a skin (the demo skin by default) for a few seconds, so that a
// script can take a screenshot of it: caption band with its buttons, a title, program rows with
// check boxes, status texts and progress bars, a wait animation and the footer's push buttons.
#include "KDialogAppeareaceDef.h"
#include "KException.h"
#include "KFont.h"
#include "KGdiHandle.h"
#include "KImage.h"
#include "KImageAnimationSet.h"
#include "KImagePainter.h"
#include "KProgressBar.h"
#include "KStaticTextCtrl.h"
#include "KTransparentButton.h"
#include "KTransparentFrame.h"
#include "KWindowBoundary.h"
#include "KWindowServices.h"
#include <commctrl.h>
#include <cstdio>
#include <memory>
#include <vector>
#include <windows.h>

namespace
{
// Sizes in pixels, shared by the painting code and the control layout in wmain, which must agree:
// the footer starts at 320 - 46 = 274.
const int kWidth = 455, kHeight = 320, kCaption = 32, kFooter = 46;

// Holds what the window and its controls draw with, and so must outlive them. WndProc reaches it
// through g_preview; wmain fills it before the window is shown.
struct Preview
{
    CKDialogAppeareaceDef appearance;
    // Held by pointer, so the addresses that Fixed hands out stay valid when the vector grows.
    std::vector<std::unique_ptr<CKImage>> pictures;
    // Borrowed pointers: background comes from the form, the other three point into pictures. A
    // null one is left out when painting.
    const CKImage* background = nullptr;
    const CKImage* footer = nullptr;
    const CKImage* row = nullptr;
    const CKImage* rowSep = nullptr;
    std::vector<std::unique_ptr<CKSubclassWnd>> controls;
    CKImageAnimationSet wait;
    std::wstring title;
    HFONT captionFont = nullptr;

    // Loads a named skin picture and keeps it in pictures. Each call loads a new copy, so the
    // three rows of wmain hold three copies of the progress pictures.
    const CKImage* Fixed(const wchar_t* name)
    {
        auto image = std::make_unique<CKImage>();
        image->Load(appearance.GetSkin().GetFixedPicturePath(name));
        image->Premultiply();
        pictures.push_back(std::move(image));
        return pictures.back().get();
    }

    // Paints from back to front, each step over the one before. WndProc calls it for two messages,
    // both with the device context in wParam.
    void PaintBackground(HWND wnd, HDC dc)
    {
        RECT rc;
        ::GetClientRect(wnd, &rc);
        if (background)
            CKImagePainter::PaintImage(dc, rc, *background, 1, 0);
        // Caption band with the skin's caption picture, title and caption buttons.
        const auto& frame = appearance.GetFramePictures();
        if (const CKImage* caption = frame[CKDialogAppeareaceDef::FrameCaption].get())
            CKImagePainter::PaintImage(dc, RECT{0, 0, rc.right, kCaption}, *caption, 1, 0);
        {
            KSelectObject font(dc, captionFont);
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, appearance.GetGeneralRecord().captionColor.value);
            RECT text{12, 0, rc.right - 80, kCaption};
            ::DrawTextW(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        // Places the buttons from right to left, so the first one shown is outermost. With a
        // client width of 455 a 20 pixel picture spans 428 to 448 and the next one ends at 426; a
        // height of 20 gives y = (32 - 20) / 2 = 6.
        int x = rc.right - 7;
        for (const auto& button : appearance.GetCaptionButtons())
        {
            if (button.code != 0 && button.code != 2)
                continue; // close and minimise, as a fixed-size dialog shows them
            const CKImage* n = button.states[0].get();
            x -= n->GetWidth();
            n->Draw(dc, x, (kCaption - n->GetHeight()) / 2);
            x -= 2;
        }
        for (int i = 0; i < 3; ++i)
        {
            // Rows start at 84, 130 and 176 and are 44 high, which leaves 2 pixels between them.
            // wmain computes the same tops for the controls, so both must change together.
            const RECT r{12, 84 + i * 46, rc.right - 12, 84 + i * 46 + 44};
            if (row)
                CKImagePainter::PaintImage(dc, r, *row, 1, 0);
            if (rowSep)
                CKImagePainter::PaintImage(dc, RECT{300, r.top + 2, 301, r.bottom - 2}, *rowSep, 1, 0);
        }
        if (footer)
            CKImagePainter::PaintImage(dc, RECT{0, rc.bottom - kFooter, rc.right, rc.bottom}, *footer, 1, 0);
    }
};

// The window procedure's only way to the preview; null before wmain sets it and after it is done,
// hence the tests in WndProc.
Preview* g_preview = nullptr;

// An exception must not pass through the system's calling frames, so the body runs inside
// KWindowBoundary::Run; wmain asks KWindowBoundary for errors once the message loop has ended.
LRESULT CALLBACK WndProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return KWindowBoundary::Run(L"KSkinPreview::WndProc", LRESULT(0), [&]() -> LRESULT {
        if (message == CKWindowServices::PaintBackgroundMessage() && g_preview)
        {
            g_preview->PaintBackground(wnd, reinterpret_cast<HDC>(wParam));
            return 1;
        }
        switch (message)
        {
        case WM_ERASEBKGND:
            if (g_preview)
                g_preview->PaintBackground(wnd, reinterpret_cast<HDC>(wParam));
            return 1;
        case WM_CTLCOLORSTATIC:
            ::SetTextColor(reinterpret_cast<HDC>(wParam), 0x333333);
            // The empty brush keeps the static control from filling its background over the
            // picture behind it. A stock object needs no deletion.
            return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
        // Ends the program: DestroyWindow leads to WM_DESTROY, which posts the quit message that
        // stops the loop in wmain.
        case WM_TIMER:
            if (wParam == 1)
                ::DestroyWindow(wnd);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        }
        return ::DefWindowProcW(wnd, message, wParam, lParam);
    });
}

// Takes edges, while CreateWindowExW wants sizes: {14, 44, 440, 70} becomes 426 by 26 at 14, 44.
// For a child window the menu argument carries the id. The control does not own the font, which
// must live as long as it does; a null font selects the system font.
HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, RECT rc, int id,
           HFONT font, DWORD exStyle = 0)
{
    HWND wnd = ::CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, parent,
                                 reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    ::SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return wnd;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        const std::wstring folder = argc > 1 ? argv[1] : L".";
        const std::wstring language = argc > 2 ? argv[2] : L"en-uk";
        const int seconds = argc > 3 ? _wtoi(argv[3]) : 5;
        const std::wstring shownMarker = argc > 4 ? argv[4] : L""; // written once the dialog is on screen
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&init);
        CKFont::LoadFontsFromExeResources({228});

        Preview preview;
        g_preview = &preview;
        preview.appearance.SetDisplayScale(CKWindowServices::GetDisplayScale());
        preview.appearance.SetLanguage(language);
        CKDialogSkinXmlConfig& skin = preview.appearance.GetSkin();
        skin.LoadFile(folder);
        skin.LoadSkin(&skin.GetDocument());
        // Names for control ids, passed to LoadForm and GetButtonColors. 1042, 1000 and 1001 must
        // be the ids of the footer buttons below.
        CNameMap mainMap(L"main-dialog",
                         {{1000, L"cmd1"}, {1001, L"cmd2"}, {1042, L"back"}, {1010, L"status"}});
        const CKFormAppearance* form = skin.LoadForm(&mainMap);
        preview.background = form->backgroundImage.get();
        preview.footer = preview.Fixed(L"footer");
        preview.row = preview.Fixed(L"program_row");
        preview.rowSep = preview.Fixed(L"program_row_sep");
        preview.title = skin.GetString(L"ids-app-name").value_or(L"");
        preview.captionFont = form->captionFont ? form->captionFont : preview.appearance.GetCaptionFont();
        auto text = [&](const wchar_t* id) { return skin.GetString(id).value_or(L""); };
        // f starts as null, so a font id that the skin does not set leaves the control with the
        // system font.
        auto font = [&](const wchar_t* id) {
            HFONT f = nullptr;
            skin.GetFont(id, f);
            return f;
        };

        WNDCLASSW wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"KSkinPreview";
        ::RegisterClassW(&wc);
        // In a mirrored window x counts from the right edge, so the same coordinates serve both
        // directions.
        const DWORD ex = preview.appearance.IsMirrored() ? WS_EX_LAYOUTRTL : 0;
        // Created without WS_VISIBLE and shown once the controls exist. WS_CLIPCHILDREN keeps the
        // parent's painting out of the control areas.
        KWindowHandle wnd(::CreateWindowExW(ex, L"KSkinPreview", preview.title.c_str(),
                                            WS_POPUP | WS_CLIPCHILDREN, 40, 40, kWidth, kHeight, nullptr,
                                            nullptr, wc.hInstance, nullptr));
        HWND w = wnd.get();

        // Title.
        auto title = std::make_unique<CKStaticTextCtrl>();
        title->SubclassWindow(Child(w, L"STATIC", text(L"ids-select-programs"), SS_LEFT, {14, 44, 440, 70},
                                    1016, font(L"f-title")));
        COLORREF c = 0;
        if (skin.GetColor(L"c-title", c))
            title->SetTextColor(c);
        preview.controls.push_back(std::move(title));

        // Program rows: check box, name, status, progress.
        const wchar_t* names[] = {L"Valdor PC Suite", L"Photo Studio", L"Connectivity Driver"};
        const int positions[] = {100, 60, 0};
        const wchar_t* statuses[] = {L"ids-installed", L"ids-installing", L"ids-to-be-installed"};
        for (int i = 0; i < 3; ++i)
        {
            const int top = 84 + i * 46;
            auto check = std::make_unique<CKTransparentButton>();
            check->SubclassWindow(Child(w, L"BUTTON", names[i], BS_AUTOCHECKBOX,
                                        {24, top + 12, 290, top + 32}, 1006 + i * 10, font(L"f-text-bold")));
            check->LoadDefImages(skin);
            check->SetCheck(i < 2 ? BST_CHECKED : BST_UNCHECKED);
            if (skin.GetColor(L"c-title", c))
                for (int s = 0; s < CKTransparentButton::StateCount; ++s)
                    check->SetTextColor(s, c);
            preview.controls.push_back(std::move(check));
            auto status = std::make_unique<CPVStaticTextCtrl>();
            status->SubclassWindow(Child(w, L"STATIC", text(statuses[i]), SS_LEFT,
                                         {312, top + 6, 440, top + 22}, 1010 + i * 10, font(L"f-small")));
            if (skin.GetColor(i == 0 ? L"c-dyn-installed-text" : L"c-text-light", c))
                status->SetTextColor(c);
            preview.controls.push_back(std::move(status));
            auto bar = std::make_unique<CKProgressBar>();
            HWND barWnd = Child(w, PROGRESS_CLASSW, L"", 0, {312, top + 26, 430, top + 36}, 1021 + i * 10,
                                nullptr); // a mirrored window fills it from the right already
            ::SendMessageW(barWnd, PBM_SETPOS, positions[i], 0);
            bar->SubclassWindow(barWnd);
            bar->LoadImages(skin, preview.Fixed(L"progress_full"), preview.Fixed(L"progress_empty"));
            preview.controls.push_back(std::move(bar));
        }

        // The wait animation beside the status line.
        auto& frames = preview.wait.CreateAnim(L"wait");
        for (int i = 1; i <= 8; ++i)
        {
            auto frame = std::make_shared<CKImage>();
            frame->Load(skin.GetFixedPicturePath(L"anim_wait_" + std::to_wstring(i)));
            frame->Premultiply();
            frames.push_back(frame);
        }
        preview.wait.SetDurations({90});
        auto spinner = std::make_unique<CKTransparentFrame>();
        spinner->SubclassWindow(Child(w, L"STATIC", L"", SS_LEFT, {14, 228, 46, 260}, 1029, nullptr));
        spinner->SetMode(6, 0);
        // Same name as in CreateAnim above; the animation is passed by address and so has to stay
        // alive as long as the spinner.
        spinner->SetAnimation(&preview.wait, L"wait");
        preview.wait.Start(2);
        preview.controls.push_back(std::move(spinner));
        auto status = std::make_unique<CKStaticTextCtrl>();
        status->SubclassWindow(Child(w, L"STATIC", text(L"ids-downloading-updates"), SS_LEFT | SS_CENTERIMAGE,
                                     {52, 228, 440, 260}, 1010, font(L"f-small")));
        if (skin.GetColor(L"c-text-light", c))
            status->SetTextColor(c);
        preview.controls.push_back(std::move(status));

        // Footer buttons: Back, Next (default), Cancel.
        struct
        {
            const wchar_t* text;
            int id;
            DWORD style;
            // Buttons are 88 wide and 95 apart, which leaves gaps of 7; the last ends at 355 + 88
            // = 443, level with the right edge of the rows at 455 - 12.
            int left;
        } buttons[] = {{L"ids-btn-back", 1042, BS_PUSHBUTTON, 165},
                       {L"ids-next", 1000, BS_DEFPUSHBUTTON, 260},
                       {L"ids-cancel", 1001, BS_PUSHBUTTON, 355}};
        // 320 - 46 + 9 = 283; with a height of 28 the buttons end at 311, so 9 pixels stay free
        // above and below them.
        const int footerTop = kHeight - kFooter + 9;
        for (const auto& b : buttons)
        {
            auto button = std::make_unique<CKTransparentButton>();
            button->SubclassWindow(Child(w, L"BUTTON", text(b.text), b.style,
                                         {b.left, footerTop, b.left + 88, footerTop + 28}, b.id,
                                         font(L"f-button")));
            button->LoadDefImages(skin);
            COLORREF colors[CKTransparentButton::StateCount];
            // Asks by window handle and mainMap, so the button has to be created and subclassed
            // first.
            preview.appearance.GetButtonColors(button->GetHwnd(), &mainMap, colors);
            button->SetTextColors(colors);
            preview.controls.push_back(std::move(button));
        }

        ::ShowWindow(w, SW_SHOW);
        ::UpdateWindow(w);
        ::SetTimer(w, 1, UINT(seconds * 1000), nullptr);
        if (!shownMarker.empty())
        {
            // Let every control paint before a screenshot is taken.
            CKWindowServices::PumpMessages();
            ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            // The file stays empty: its appearance is the signal, so it is created only after the
            // forced redraw.
            KFileHandle marker(
                ::CreateFileW(shownMarker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        }
        MSG msg;
        // GetMessageW returns 0 for the quit message and -1 on an error; the test ends the loop
        // for both.
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        wnd.release(); // destroyed by its timer
        // Taken down here while the animation and pictures they were given still exist; wait is
        // declared after controls, so it would otherwise be destroyed before them.
        preview.controls.clear();
        g_preview = nullptr;
        // Errors caught inside WndProc do not reach the handler below, so they are reported here
        // and turned into exit code 1.
        if (KWindowBoundary::GetErrorCount() > 0)
        {
            std::fwprintf(stderr, L"%ls\n", KWindowBoundary::GetLastError().GetFullDescription().c_str());
            return 1;
        }
        return 0;
    }
    catch (const CKException& e)
    {
        std::fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        return 1;
    }
}
