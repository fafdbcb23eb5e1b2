/*
 * Turns program entries into a setup configuration, writes it with a matching skin file into a
 * temporary folder, and runs the flow over that folder and the recording window. The setup and
 * version helpers return ready attribute text, which a test puts into its entries before joining
 * them and constructing the wizard. Installed versions live in a registry key shared by the whole
 * test process. Tests set them before the wizard walks to its selection, and the wizard's
 * destructor deletes them, so they do not carry over to the next wizard.
 */
#include "KWizardMedia.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLanguageCodes.h"
#include "KRegistry.h"
#include "KStringHelper.h"
#include <gtest/gtest.h>

namespace ktest
{
namespace
{
// The process id keeps test processes that run at the same time out of each other's registry
// values.
const std::wstring kTag = std::to_wstring(::GetCurrentProcessId());

std::wstring VersionKey()
{
    // The root's name is part of the text, since the configuration and CKRegistry are given the
    // full path; RecordingFixtureSetup cuts it off again.
    return L"HKEY_CURRENT_USER\\Software\\KWizardTests\\" + kTag;
}

// Every text the wizard shows; most stand for themselves, a few show their placeholders.
std::wstring SkinXml()
{
    // A text equal to its own id lets a test compare a title, button or message with the id
    // directly.
    std::wstring xml = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin><strings>\n";
    for (const wchar_t* id : {L"ids-app-name",
                              L"ids-ok",
                              L"ids-next",
                              L"ids-cancel",
                              L"ids-btn-back",
                              L"ids-yes-forward",
                              L"ids-no",
                              L"ids-install",
                              L"ids-uninstall",
                              L"ids-finish",
                              L"ids-copyright",
                              L"ids-accept-eula",
                              L"ids-accept-nwa",
                              L"ids-cancel-eula",
                              L"ids-uninstalling-caption",
                              L"ids-uninstalling-wont-remove",
                              L"ids-uninstalling-hasnt-removed",
                              L"ids-sel-drive",
                              L"ids-target-drive-disk-space",
                              L"ids-target-drive-disk-space-capt",
                              L"ids-uninstall-conflicting-capt",
                              L"ids-missing-dependency-capt",
                              L"ids-check-net",
                              L"ids-check-net-capt",
                              L"ids-no-updates-avail",
                              L"ids-no-updates-avail-capt",
                              L"ids-server-not-avail",
                              L"ids-server-not-avail-capt",
                              L"ids-downloading-updates",
                              L"ids-downloading-updates-title",
                              L"ids-finishing-last-inst",
                              L"ids-reboot",
                              L"ids-click-finish",
                              L"ids-click-finish-no-linkdesk"})
        xml += L"<string id=\"" + std::wstring(id) + L"\" lang=\"en-uk\" text=\"" + id + L"\"/>\n";
    // The doubled backslash puts the two characters \n into the file, not a line break. The
    // bracketed names are there so that tests can see what the wizard fills in.
    xml += L"<string id=\"ids-total-size\" lang=\"en-uk\" text=\"size [SIZE] of [SIZETOTAL]\\nfree\"/>\n"
           L"<string id=\"ids-uninstall-conflicting\" lang=\"en-uk\" text=\"[APP1] stops [APP2]\"/>\n"
           L"<string id=\"ids-missing-dependency\" lang=\"en-uk\" text=\"[APP1] lacks [APP2]\"/>\n"
           L"</strings></skin>\n";
    return xml;
}

void WriteText(const std::wstring& path, const std::wstring& text)
{
    WriteBytes(path, KWideToUtf8(text));
}
} // namespace

// The fields go into the XML as they are, without quoting, so a caller with special characters in
// attrs, setup or body must have escaped them already.
std::wstring Prog::Xml() const
{
    std::wstring setups;
    // One setup element for each language, all with the same attributes: "de en-us" gives two
    // elements that differ only in lang.
    for (const std::wstring& lang : CKStringHelper::TokenizeString(languages, L" "))
        setups += L"<setup-prog lang=\"" + lang + L"\" " + setup + L"/>";
    return L"<program id=\"" + id + L"\" name=\"" + id + L"\" category=\"" + category + L"\" " + attrs +
           L"><version-info version=\"" + version + L"\" " + versionAttrs + L"/>" + setups +
           L"<resources><resourceText id=\"name\" lang=\"en-uk\" text=\"" + id + L" name\"/></resources>" +
           body + L"</program>\n";
}

std::wstring FixtureSetup(const std::wstring& how, const std::wstring& folder, const std::wstring& extra)
{
    // With how "1500 0" the arguments become 1500 0 "folder". The inner quotes keep a path with
    // spaces in one piece, and XmlQuote is needed because the whole text then stands inside a
    // quoted attribute.
    const std::wstring args = XmlQuote(how + L" \"" + folder + L"\"");
    // The silent and the normal arguments are the same, so the fixture behaves alike whichever way
    // the wizard starts it.
    return L"path=\"" + XmlQuote(SetupFixture()) + L"\" type=\"exe\" arg-silent=\"" + args + L"\" arg=\"" +
           args + L"\" " + extra;
}

std::wstring RecordingFixtureSetup(const std::wstring& how, const std::wstring& folder,
                                   const std::wstring& id, const std::wstring& version)
{
    const std::wstring key = VersionKey().substr(std::wstring(L"HKEY_CURRENT_USER\\").size());
    // The version stands unquoted at the end of the command line, so it must not contain spaces.
    const std::wstring args =
        XmlQuote(how + L" \"" + folder + L"\" --record \"" + key + L"\" \"" + id + L"\" " + version);
    return L"path=\"" + XmlQuote(SetupFixture()) + L"\" type=\"exe\" arg-silent=\"" + args + L"\" arg=\"" +
           args + L"\"";
}

std::wstring VersionValue(const std::wstring& id)
{
    // The last part of the path is the value's name, not a subkey. It has to match
    // SetInstalledVersion, which writes a value named id directly under the same key.
    return L"version-check-reg=\"" + VersionKey() + L"\\" + id + L"\"";
}

void SetInstalledVersion(const std::wstring& id, const std::wstring& version)
{
    CKRegistry::SetValue(VersionKey(), id, version);
}

void ClearInstalledVersions()
{
    // A test that set no version has no key to delete, and the wizard's destructor calls this, so
    // an exception must not leave it.
    try
    {
        CKRegistry::DeleteRecursively(VersionKey());
    }
    catch (...)
    {
    }
}

std::wstring SetupConfigXml(const std::vector<Prog>& programs, const std::wstring& top)
{
    // Only the language en-uk and the category "apps" are declared here. The text in top is
    // inserted unchanged before the programs and must be complete elements.
    std::wstring xml =
        L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<setupconfig>\n"
        L"<languages><language lang=\"en-uk\" lang-name=\"English\"/></languages>\n"
        L"<categories><category id=\"apps\"><resourceText lang=\"en-uk\" text=\"Apps\"/></category>"
        L"</categories>\n" +
        top + L"<programs>\n";
    for (const Prog& p : programs)
        xml += p.Xml();
    return xml + L"</programs>\n</setupconfig>\n";
}

Wizard::Wizard(const std::wstring& setupConfig, InstallMode mode, bool unattended)
{
    // 2057 is the Windows language id of British English, in line with the en-uk used for the skin
    // and the startup language below.
    SetCurrentLanguageId(2057);
    // Both files must be on disk before the skin is loaded from the folder. The configuration is
    // also handed to config as text, while the flow gets the path of the file.
    WriteText(dir / L"SetupConfig.xml", setupConfig);
    WriteText(dir / L"SkinningConfig.xml", SkinXml());
    window.skin.Load(dir.Path());
    window.skin.SetLanguage(L"en-uk");
    config.LoadBaseConfig(setupConfig);
    config.AddProgramConfigs(setupConfig, Media, true, L"");
    // The flow is built on config and window, and the window then gets the flow back, so messages
    // posted to the window reach a handler only from here on.
    flow = std::make_unique<TestFlow>(mode, config, window);
    window.SetFlow(flow.get());
    flow->SetSetupConfigPath(dir / L"SetupConfig.xml");
    flow->SetStartupLanguage(L"en-uk");
    flow->SetUnattended(unattended);
    // The query reads the member at each call, so a test can change freeSpace after construction
    // to play a full disk. The drive letter is ignored. The captured pointer ties the flow to this
    // object's address.
    flow->SetFreeSpaceQuery([this](wchar_t) { return freeSpace; });
}

Wizard::~Wizard()
{
    // The flow goes first, while the config and window it works on still exist. The window then
    // forgets it, so later messages get the default handling.
    flow.reset();
    window.SetFlow(nullptr);
    ClearInstalledVersions();
}

CProgramRow* Wizard::Row(const std::wstring& id)
{
    // There is no selection before the flow has built one, and the result is then null; callers
    // have to check.
    CProgramSelection* selection = flow->GetSelection();
    return selection ? selection->GetRow(selection->FindRow(id)) : nullptr;
}

void Wizard::Click(const std::wstring& id, bool checked)
{
    CProgramRow* row = Row(id);
    if (!row)
    {
        ADD_FAILURE() << "no row " << KWideToUtf8(id);
        return;
    }
    // The row itself changes first, then the rows tied to it by dependencies. Size and button come
    // last because they have to reflect the rows after both changes.
    row->SetChecked(checked);
    flow->SetDependenciesSelectState(row->GetConfig(), checked);
    flow->SetStatusSize();
    flow->UpdateInstallButtonState();
}

std::vector<std::wstring> Wizard::RunListIds()
{
    std::vector<std::wstring> ids;
    // The run list holds indexes of program views; they are translated to ids in the list's own
    // order, so a test can check the order of installation.
    for (int index : flow->GetRunList())
        ids.push_back(flow->GetProgramView(index)->GetProgramID());
    return ids;
}

void Wizard::ToSelection()
{
    // Six presses are the limit, so a flow that stays on one view cannot hang the test. Nothing is
    // reported when the selection is not reached; the caller sees it from the active view.
    for (int i = 0; i < 6 && flow->GetActiveView() != WizardView::Selection && !window.ended; ++i)
        flow->OnButton1();
}

bool Wizard::WaitFinished(std::chrono::milliseconds timeout)
{
    // A dialog that ended early also counts as finished, so a test that cares must look at
    // window.ended. Messages are handled while waiting, as the run advances through them.
    return window.PumpUntil([&] { return flow->GetCmd2() == CWizardFlow::CmdFinish || window.ended; },
                            timeout);
}

int Wizard::Count(const std::wstring& prefix) const
{
    int n = 0;
    // A comparison adds 1 when the line begins with prefix. "view 1" would therefore also count
    // "view 10", and an empty prefix counts the whole log.
    for (const auto& line : window.log)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}
} // namespace ktest
