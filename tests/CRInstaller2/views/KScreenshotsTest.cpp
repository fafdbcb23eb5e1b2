// Scenes for scripts/view-screenshots: each is shown until the script has photographed it. The
// selection list and the progress view come from a medium whose update server (a loopback server)
// offers one more program, downloaded slowly enough to be caught mid-run.
#include "KException.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KFont.h"
#include "KInstallSelectView.h"
#include "KInstallingView.h"
#include "KProgramRow.h"
#include "KProgramStatusView.h"
#include "KTestSha1.h"
#include "KTestHttpServer.h"
#include "KTestUpdateSettings.h"
#include "KTextView.h"
#include "KUILanguage.h"
#include "KUpdateSigner.h"
#include "KViewsFixture.h"
#include <cstdlib>
#include <gtest/gtest.h>

using namespace ktest;

namespace
{
// One left-to-right and one right-to-left language, so each view is photographed in both
// directions. The tag also ends the scene's name, which keeps the two passes of a loop from
// sharing ready and done files.
const wchar_t* const kLanguages[] = {L"en-uk", L"ar"};

// Shows the host (resized to the view) until the script has taken its picture; the ready file
// tells the script the size to crop.
void Scene(const std::wstring& name, HWND view)
{
    // The size comes from the view, and the host is fitted to it, so the view must already have
    // its final size when a scene begins.
    RECT rc{};
    ::GetWindowRect(view, &rc);
    HWND host = ::GetParent(view);
    ::SetWindowPos(host, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOMOVE);
    ::RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The variable has to be set here, because a wide string cannot be built from the null pointer
    // _wgetenv returns for a missing one. The test checks it before the first scene.
    const std::wstring dir = _wgetenv(L"KVIEWS_SHOTS");
    // Messages still queued, such as timers and late paints, are handled before the ready file
    // announces the picture.
    PumpFor(300);
    const std::string size =
        std::to_string(rc.right - rc.left) + " " + std::to_string(rc.bottom - rc.top) + "\n";
    {
        // The braces close the file before the wait below. It is opened with share mode 0, so the
        // script could not read the size while the handle was still held.
        KFileHandle ready(::CreateFileW((dir + L"\\" + name + L".ready").c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(ready.get(), size.data(), DWORD(size.size()), &written, nullptr);
    }
    // Pumping keeps the window painting while the script works. The result is ignored: without a
    // done file the next scene starts after 30 seconds, and a done file already present ends the
    // wait at once.
    PumpUntil([&] { return CKFileUtilities::FileExists(dir + L"\\" + name + L".done"); },
              std::chrono::seconds(30));
}

// A view at the size of its template, as the main dialog shows it.
template <class View> std::unique_ptr<View> Place(std::unique_ptr<View> view, HWND host)
{
    // Create comes first because it makes the window that the next call moves to the host's corner
    // and shows. SWP_NOSIZE makes the zero width and height ignored, so the template's size stays.
    view->Create(host);
    ::SetWindowPos(view->GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
    // The caller holds the view for as long as its scene lasts.
    return view;
}

// The update server: a signed configuration offering "Backup", whose 4 MB package trickles.
struct UpdateSite
{
    // Declared before the server and so destroyed after it: the folder outlives the server that
    // serves it.
    TempDir root;
    std::unique_ptr<HttpServer> server;

    explicit UpdateSite(const std::wstring& installs)
    {
        // The steps depend on each other. The package must exist before its size and checksum are
        // read, the server must exist before its address goes into the program's setup, and only
        // then can the configuration be written and signed.
        const std::wstring package = root / L"backup.bin";
        WriteBytes(package, std::string(4 << 20, 'x'));
        server = std::make_unique<HttpServer>(HttpServer::Options{root.Path(), false, 192 * 1024});
        Prog p{L"Backup", L"default=\"true\"",
               FixtureSetup(L"0 0", installs,
                            L"filesize=\"" + std::to_wstring(CKFileUtilities::GetFileSize(package)) +
                                L"\" sha1checksum=\"" + Sha1Of(package) + L"\"")};
        // The setup text names the local fixture program, and that path is swapped for the
        // package's address. The search uses the quoted form because that is how the path stands
        // in the attribute; if it were not found, replace would throw.
        const std::wstring fixture = XmlQuote(SetupFixture());
        p.setup.replace(p.setup.find(fixture), fixture.size(), server->Url(L"/backup.bin"));
        p.version = L"1.5";
        p.versionAttrs = VersionValue(p.id);
        const std::wstring xml = L"<setupconfig><programs>" + p.Xml() + L"</programs></setupconfig>";
        CKUpdateSigner::WriteUtf8File(root / L"update.xml",
                                      CKUpdateSigner::SignXml(xml, CKUpdateSigner::ReadBytes(KTEST_BUILT(
                                                                       "devkeys/update-signing.key"))));
    }
};

std::wstring WithUpdateServer(std::wstring xml, const std::wstring& url)
{
    // The element goes in front of the first programs element. A text without one makes insert
    // throw out_of_range.
    const std::wstring at = L"<programs>";
    xml.insert(xml.find(at), L"<updateserver configurl=\"" + url + L"\"/>\n");
    return xml;
}
} // namespace

void ShowScenes();

// The DISABLED_ prefix keeps this out of a normal run; it has to be asked for, and even then it
// skips itself unless the script has set its folder.
TEST(Views, DISABLED_Screenshots)
{
    if (!_wgetenv(L"KVIEWS_SHOTS"))
        GTEST_SKIP();
    try
    {
        // A failed ASSERT inside returns from ShowScenes only, and ends the scenes there.
        ShowScenes();
    }
    catch (const CKException& e)
    {
        FAIL() << KWideToUtf8(e.GetFullDescription());
    }
}

void ShowScenes()
{
    try
    {
        CKFont::LoadFontsFromExeResources({228});
    }
    catch (...)
    {
    }
    UpdateSettingsGuard settings;
    // The program runs from its medium: the default icons are found there.
    ::SetCurrentDirectoryW(DemoFolder().c_str());
    TempDir installs;
    std::vector<Prog> programs;
    for (const wchar_t* id : {L"Photos", L"Music", L"Maps", L"Sync", L"Drivers"})
    {
        const std::wstring name = id;
        Prog p{id, name == L"Photos" || name == L"Maps" ? L"default=\"true\"" : L"",
               FixtureSetup(name == L"Photos" ? L"20000 0" : L"1000 0", installs / id,
                            L"installed-size=\"2048\"")};
        p.versionAttrs = VersionValue(id);
        p.category = name == L"Drivers" ? L"tools" : L"apps";
        p.languages = name == L"Maps" ? L"de en-us" : L"en-uk";
        programs.push_back(p);
    }
    SetInstalledVersion(L"Sync", L"0.5");
    UpdateSite site(installs / L"Backup");
    Wizard wizard(WithUpdateServer(ViewsConfigXml(programs), site.server->Url(L"/update.xml")));
    wizard.window.answers = {CWizardWindow::AnswerYes};
    ViewHost host(700, 380);
    auto appearance = DemoAppearance();
    ViewContext views(appearance.get(), &wizard.Flow(), &wizard.window, host.Hwnd());
    views.context.config = &wizard.config;
    wizard.Flow().Start();
    wizard.ToSelection();
    ASSERT_NE(wizard.Row(L"Backup"), nullptr) << "the update server's program is offered";

    // Views made after a language switch take its direction.
    SIZE content{700, 380}; // the main dialog's content area: the selection view's size
    for (const wchar_t* language : kLanguages)
    {
        SetUILanguage(language, InstallMode::Install, views.context);
        auto select = std::make_unique<CInstallSelectView>(views.context, false);
        select->SetInstallConfig(&wizard.config);
        auto view = Place(std::move(select), host.Hwnd());
        view->Init();
        RECT rc{};
        ::GetWindowRect(view->GetHwnd(), &rc);
        content = {rc.right - rc.left, rc.bottom - rc.top};
        Scene(std::wstring(L"selection-list-") + language, view->GetHwnd());
    }

    SetUILanguage(L"en-uk", InstallMode::Install, views.context);
    wizard.Flow().OnButton1();
    for (const wchar_t* language : kLanguages)
    {
        SetUILanguage(language, InstallMode::Install, views.context);
        auto installing = std::make_unique<CInstallingView>(views.context, false);
        installing->SetInstallConfig(&wizard.config);
        auto view = Place(std::move(installing), host.Hwnd());
        view->Refresh();
        // One program installing while the next downloads from the server.
        PumpUntil(
            [&] {
                return wizard.Row(L"Photos")->GetInstallStatus()->GetState() == CKInstallStatus::Installing &&
                       wizard.Row(L"Backup")->GetInstallStatus()->GetState() ==
                           CKInstallStatus::Downloading &&
                       wizard.Row(L"Backup")->GetInstallStatus()->GetProgress() > 0.1;
            },
            std::chrono::seconds(30));
        Scene(std::wstring(L"progress-mid-run-") + language, view->GetHwnd());
    }
    SetUILanguage(L"en-uk", InstallMode::Install, views.context);
    wizard.Flow().OnButton2(); // cancel the rest
    wizard.WaitFinished(std::chrono::seconds(60));

    for (const wchar_t* language : kLanguages)
    {
        SetUILanguage(language, InstallMode::Install, views.context);
        auto text = Place(std::make_unique<CTextView>(views.context), host.Hwnd());
        ::SetWindowPos(text->GetHwnd(), nullptr, 0, 0, content.cx, content.cy, SWP_NOZORDER | SWP_NOMOVE);
        text->LoadFile(DemoFolder() +
                       (std::wstring(language) == L"ar" ? L"\\docs\\eula_ar.html" : L"\\docs\\eula_en.html"));
        Scene(std::wstring(L"licence-") + language, text->GetHwnd());
    }
    SetUILanguage(L"en-uk", InstallMode::Install, views.context);
}
