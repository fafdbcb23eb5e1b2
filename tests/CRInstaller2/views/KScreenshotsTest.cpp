// Scenes for scripts/view-screenshots: each is shown until the script has photographed it.
#include "KFileUtilities.h"
#include "KFont.h"
#include "KInstallSelectView.h"
#include "KInstallingView.h"
#include "KProgramStatusView.h"
#include "KTextView.h"
#include "KUILanguage.h"
#include "KViewsFixture.h"
#include <cstdlib>
#include <gtest/gtest.h>

using namespace ktest;

namespace
{
void Scene(const std::wstring& name)
{
    const std::wstring dir = _wgetenv(L"KVIEWS_SHOTS");
    PumpFor(300);
    CKFileUtilities::WriteTextFile(dir + L"\\" + name + L".ready", L"", false, 0);
    PumpUntil([&] { return CKFileUtilities::FileExists(dir + L"\\" + name + L".done"); }, 20000);
}

std::unique_ptr<CViewBase> Place(std::unique_ptr<CViewBase> view, HWND host)
{
    view->Create(host);
    ::SetWindowPos(view->GetHwnd(), nullptr, 0, 0, 700, 380, SWP_NOZORDER | SWP_SHOWWINDOW);
    return view;
}
} // namespace

TEST(Views, DISABLED_Screenshots)
{
    if (!_wgetenv(L"KVIEWS_SHOTS"))
        GTEST_SKIP();
    try
    {
        CKFont::LoadFontsFromExeResources({228});
    }
    catch (...)
    {
    }
    TempDir installs;
    std::vector<Prog> programs;
    for (const wchar_t* id : {L"Photos", L"Music", L"Maps", L"Sync", L"Backup", L"Drivers"})
    {
        Prog p{id, std::wstring(id) == L"Photos" ? L"default=\"true\"" : L"",
               FixtureSetup(L"4000 0", installs / id, L"installed-size=\"2048\"")};
        p.versionAttrs = VersionValue(id);
        p.category = std::wstring(id) == L"Drivers" ? L"tools" : L"apps";
        p.languages = std::wstring(id) == L"Maps" ? L"de en-us" : L"en-uk";
        programs.push_back(p);
    }
    SetInstalledVersion(L"Sync", L"0.5");
    Wizard wizard(ViewsConfigXml(programs));
    ViewHost host(700, 380);
    auto appearance = DemoAppearance();
    ViewContextScope scope(appearance.get(), &wizard.Flow(), &wizard.window, host.Hwnd());
    CViewBase::GetContext().config = &wizard.config;
    wizard.ToSelection();
    {
        auto select = std::make_unique<CInstallSelectView>(false);
        select->SetInstallConfig(&wizard.config);
        auto view = Place(std::move(select), host.Hwnd());
        static_cast<CInstallSelectView*>(view.get())->Init();
        Scene(L"selection-list");
    }
    wizard.Flow().OnButton1();
    {
        auto installing = std::make_unique<CInstallingView>(false);
        installing->SetInstallConfig(&wizard.config);
        auto view = Place(std::move(installing), host.Hwnd());
        view->Refresh();
        PumpUntil([&] {
            return wizard.Row(L"Photos")->GetInstallStatus()->GetState() == CKInstallStatus::Installing;
        });
        PumpFor(1500);
        Scene(L"progress-mid-run");
        wizard.Flow().OnButton2(); // cancel the rest
        wizard.WaitFinished(60);
    }
    for (const wchar_t* language : {L"en-uk", L"ar"})
    {
        SetUILanguage(language, 0);
        auto text = Place(std::make_unique<CTextView>(), host.Hwnd());
        static_cast<CTextView*>(text.get())
            ->LoadFile(DemoFolder() +
                       (std::wstring(language) == L"ar" ? L"\\docs\\eula_ar.html" : L"\\docs\\eula_en.html"));
        Scene(std::wstring(L"licence-") + language);
    }
    SetUILanguage(L"en-uk", 0);
}
