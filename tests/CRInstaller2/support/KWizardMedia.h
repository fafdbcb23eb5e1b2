#pragma once
#include "KTestProcessLog.h"
// An installation medium for the wizard's tests: a setup configuration made of program entries,
// the skin's strings, and the wizard itself on the recording window.
#include "KInstallConfig.h"
#include "KSkinStrings.h"
#include "KTestFixtures.h"
#include "KTestSupport.h"
#include "KTestText.h"
#include "KWizardFlow.h"
#include "KWizardStub.h"
#include <memory>
#include <string>
#include <vector>

namespace ktest
{

// A package built for the wizard's tests.
inline std::wstring WizardPackage(const std::wstring& name)
{
    return Package(L"CRInstaller2/wizard", name);
}

// One "program" element.
struct Prog
{
    Prog(const std::wstring& id_, const std::wstring& attrs_ = L"", const std::wstring& setup_ = L"")
        : id(id_), attrs(attrs_), setup(setup_)
    {
    }

    std::wstring id;
    std::wstring attrs; // more attributes of "program", e.g. default="true"
    std::wstring setup; // the attributes of "setup-prog" after lang
    std::wstring version = L"1.0";
    std::wstring versionAttrs; // more attributes of "version-info"
    std::wstring body;         // dependencies, conflicts
    std::wstring category = L"apps";
    std::wstring languages = L"en-uk"; // setup-prog languages, space separated

    std::wstring Xml() const;
};

// The setup of the fixture that waits ms, exits with code and marks folder as installed.
std::wstring FixtureSetup(const std::wstring& how, const std::wstring& folder,
                          const std::wstring& extra = L"");
// The same setup that also records version where VersionValue(id) reads it, as a real setup does.
std::wstring RecordingFixtureSetup(const std::wstring& how, const std::wstring& folder,
                                   const std::wstring& id, const std::wstring& version = L"1.0");
// A version-check registry value of this test process, for the installed state of a program.
std::wstring VersionValue(const std::wstring& id);
void SetInstalledVersion(const std::wstring& id, const std::wstring& version);
void ClearInstalledVersions();

std::wstring SetupConfigXml(const std::vector<Prog>& programs, const std::wstring& top = L"");

// The wizard with its list building reachable.
class TestFlow : public CWizardFlow
{
public:
    using CWizardFlow::CheckConflicts;
    using CWizardFlow::CWizardFlow;
    using CWizardFlow::PrepareRunningProgramsList;
};

// The medium and the wizard on it.
class Wizard
{
public:
    explicit Wizard(const std::wstring& setupConfig, InstallMode mode = InstallMode::Install,
                    bool unattended = false);
    ~Wizard();

    TestFlow& Flow() { return *flow; }
    CProgramRow* Row(const std::wstring& id);
    // Checks or unchecks a row as a click on its box does.
    void Click(const std::wstring& id, bool checked);
    std::vector<std::wstring> RunListIds();
    // Presses the first button until the program selection shows.
    void ToSelection();
    // Waits until the run has ended (the finish button stands).
    bool WaitFinished(std::chrono::milliseconds timeout = std::chrono::minutes(3));
    int Count(const std::wstring& line) const;

    TempDir dir;
    uint64_t freeSpace = uint64_t(1) << 40;
    CKInstallConfig config;
    WizardStub window;
    std::unique_ptr<TestFlow> flow;
};
} // namespace ktest
