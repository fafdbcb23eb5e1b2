#include "KViewsFixture.h"
#include "KException.h"
#include "KProgramViewBase.h"
#include <gtest/gtest.h>

namespace ktest
{
namespace
{
LRESULT CALLBACK HostProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return ::DefWindowProcW(wnd, message, wParam, lParam);
}
} // namespace

ViewHost::ViewHost(int width, int height)
{
    // A second host in the same process finds the class already registered. That registration
    // fails, the result is ignored, and the window is made from the first one.
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KViewsTestHost";
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&wc);
    // A popup without a frame has a client area as large as the window, so a view of the same size
    // fills it exactly. WS_CLIPCHILDREN keeps the background from being painted over the views.
    m_wnd = ::CreateWindowExW(0, L"KViewsTestHost", L"Views", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              width, height, nullptr, nullptr, wc.hInstance, nullptr);
}

ViewHost::~ViewHost()
{
    if (m_wnd)
        ::DestroyWindow(m_wnd);
}

std::wstring DemoFolder()
{
    return KTEST_BUILT("media/demo");
}

std::unique_ptr<CKDialogAppeareaceDef> DemoAppearance(const std::wstring& language)
{
    auto appearance = std::make_unique<CKDialogAppeareaceDef>();
    appearance->SetLanguage(language);
    CKDialogSkinXmlConfig& skin = appearance->GetSkin();
    // LoadSkin reads the document that LoadFile fills, so the order matters.
    skin.LoadFile(DemoFolder());
    skin.LoadSkin(&skin.GetDocument());
    return appearance;
}

void PumpFor(int milliseconds)
{
    // The signed difference to the end tick stays right when the tick count wraps to zero. The
    // loop runs at least once, even for 0 milliseconds.
    const DWORD end = ::GetTickCount() + DWORD(milliseconds);
    do
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (int(end - ::GetTickCount()) > 0);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const DWORD end = ::GetTickCount() + DWORD(timeout.count());
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero.
    while (!done())
    {
        if (int(end - ::GetTickCount()) <= 0)
            return false;
        PumpFor(20);
    }
    return true;
}

bool IsShown(HWND wnd)
{
    // Reads the window's own style; IsWindowVisible would also demand that its parents are
    // visible.
    return wnd && (::GetWindowLongW(wnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::wstring ViewsConfigXml(const std::vector<Prog>& programs)
{
    std::wstring xml =
        L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<setupconfig>\n"
        L"<languages><language lang=\"en-uk\" lang-name=\"English\"/>"
        L"<language lang=\"en-us\" lang-name=\"English (US)\"/>"
        L"<language lang=\"de\" lang-name=\"Deutsch\"/><language lang=\"ar\" "
        L"lang-name=\"Arabic\"/></languages>\n"
        L"<categories>"
        L"<category id=\"apps\"><resourceText lang=\"en-uk\" text=\"Apps\"/>"
        L"<resourceText lang=\"ar\" text=\"\x062A\x0637\x0628\x064A\x0642\x0627\x062A\"/></category>"
        L"<category id=\"quiet\"><resourceText lang=\"en-uk\" text=\"Quiet\"/></category>"
        L"<category id=\"tools\"><resourceText lang=\"en-uk\" text=\"Tools\"/>"
        L"<resourceText lang=\"ar\" text=\"\x0623\x062F\x0648\x0627\x062A\"/></category>"
        L"</categories>\n<programs>\n";
    for (const Prog& p : programs)
        xml += p.Xml();
    return xml + L"</programs>\n</setupconfig>\n";
}

ViewContext::ViewContext(CKDialogAppeareaceDef* appearance, CWizardFlow* flow, CWizardWindow* window,
                         HWND main)
{
    context.appearance = appearance;
    context.flow = flow;
    context.window = window;
    context.mainWindow = main;
    context.reportError = [this](const CKException& e) { errors.push_back(e.GetFullDescription()); };
    // The icons are the process's; every test starts without them.
    CProgramViewBase::ClearIconCache();
}

ViewContext::~ViewContext()
{
    CProgramViewBase::ClearIconCache();
}

std::wstring ViewContext::String(const std::wstring& id) const
{
    return CViewBase::SkinString(CViewBase::SkinOf(context.appearance), id);
}
} // namespace ktest
