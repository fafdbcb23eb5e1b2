#pragma once
// The views on real windows: a top-level host window under Xvfb, the demo skin, and the wizard's
// logic on a test medium behind them.
#include "KDialogAppeareaceDef.h"
#include "KTestWindows.h"
#include "KViewBase.h"
#include "KWizardMedia.h"
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ktest
{
// A top-level window the views live in, as they live in the main dialog.
class ViewHost
{
public:
    ViewHost(int width = 720, int height = 420);
    ~ViewHost();
    HWND Hwnd() const { return m_wnd; }

private:
    HWND m_wnd = nullptr;
};

// The demo skin in one appearance, its language set.
std::unique_ptr<CKDialogAppeareaceDef> DemoAppearance(const std::wstring& language = L"en-uk");
std::wstring DemoFolder();

// Handles the thread's messages for a while, or until done holds.
void PumpFor(int milliseconds);
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
bool IsShown(HWND wnd);

// Two languages, two categories and a third that only hides programs.
std::wstring ViewsConfigXml(const std::vector<Prog>& programs);

// The context a test hands to the views it makes; the errors they report are collected.
class ViewContext
{
public:
    ViewContext(CKDialogAppeareaceDef* appearance, CWizardFlow* flow, CWizardWindow* window, HWND main);
    ~ViewContext();
    ViewContext(const ViewContext&) = delete;
    ViewContext& operator=(const ViewContext&) = delete;
    // A text of the context's skin, as the views read it.
    std::wstring String(const std::wstring& id) const;

    CViewBase::Context context;
    std::vector<std::wstring> errors;
};
} // namespace ktest
