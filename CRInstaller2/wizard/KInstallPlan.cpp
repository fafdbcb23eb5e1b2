/*
 * Turns the check boxes of the program rows into an installation. A click goes through
 * SelectDependencies, which changes further boxes; later BuildRunList reads the boxes and returns
 * row indices in running order, and FindConflict tests such a list against what is installed. Both
 * walks keep the programs already handled in m_visited and clear it first, so neither may run
 * inside the other. GetMissing answers for the latest BuildRunList. The installed versions and the
 * free space come through the functions in the settings, so the same rules work with other sources
 * than the system.
 */
#include "KInstallPlan.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KVersionHelper.h"
#include <algorithm>
#include <shlobj.h>

namespace
{
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}
} // namespace

// Keeps the pointer only: the selection must live as long as the plan, and the plan sees later
// changes to its boxes.
CInstallPlan::CInstallPlan(const CProgramSelection* rows, Settings settings)
    : m_rows(rows), m_settings(std::move(settings))
{
}

CInstallPlan::Installed CInstallPlan::SystemInstalled()
{
    Installed installed;
    installed.version = [](const CKProgramConfig& program) { return program.GetInstalledVersionNumber(); };
    installed.hasProducts = [](const CKProgramConfig& program) {
        return !program.GetInstalledProductCodes().empty();
    };
    return installed;
}

// Builds the root path from the letter, so L'D' asks for "D:\". Without a letter it takes the
// first character of the program files folder. Returns 0 when no root is found or the query fails,
// which a caller can't tell from a full drive.
uint64_t CInstallPlan::SystemFreeSpace(wchar_t drive)
{
    std::wstring root;
    if (drive)
        root = std::wstring(1, drive) + L":\\";
    else
    {
        // No drive chosen: the one the programs go to by default.
        wchar_t folder[MAX_PATH] = {};
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder)) && folder[0])
            root = std::wstring(folder, 1) + L":\\";
    }
    ULARGE_INTEGER available = {};
    if (root.empty() || !::GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr))
        return 0;
    return available.QuadPart;
}

std::wstring CInstallPlan::SystemArchitecture()
{
    // Anything other than AMD64 counts as x86.
    return CKVersionHelper::GetWindowsArchitecture() == PROCESSOR_ARCHITECTURE_AMD64 ? L"x64" : L"x86";
}

int CInstallPlan::Count() const
{
    return m_rows ? int(m_rows->GetCount()) : 0;
}

CProgramRow* CInstallPlan::Row(int index) const
{
    // An index out of range gives null, so the -1 of Find can be passed straight in and only the
    // row needs a test.
    return m_rows ? m_rows->GetRow(index) : nullptr;
}

int CInstallPlan::Find(const std::wstring& id) const
{
    return m_rows ? m_rows->FindRow(id) : -1;
}

int CInstallPlan::FindLauncher() const
{
    return Find(L"cr-launcher");
}

// False when either version is empty, so an unknown version never counts as installed. With setup
// 2.0, an installed 2.0 or 3.0 gives true and 1.0 gives false.
bool CInstallPlan::IsSameOrNewerInstalled(const CKProgramConfig& program) const
{
    const std::wstring installed = m_settings.installed.version(program);
    const std::wstring setup = program.GetSetupVersionNumber();
    return !installed.empty() && !setup.empty() && CKVersionHelper::Compare(setup, installed) <= 0;
}

bool CInstallPlan::IsNewerInstalled(const CKProgramConfig& program) const
{
    const std::wstring installed = m_settings.installed.version(program);
    const std::wstring setup = program.GetSetupVersionNumber();
    return !installed.empty() && !setup.empty() && CKVersionHelper::Compare(setup, installed) < 0;
}

// Kind 0 lists what must run before the program, kind 1 what it bundles and runs after it.
std::vector<std::wstring> CInstallPlan::Dependencies(const CKProgramConfig& program, int kind) const
{
    KMETHOD_BEGIN(L"CInstallPlan::Dependencies")
    return program.GetDependencies(kind, m_settings.language, m_settings.architecture);
    KMETHOD_END
}

void CInstallPlan::SelectDependencies(const CKProgramConfig* program, bool checked)
{
    KMETHOD_BEGIN(L"CInstallPlan::SelectDependencies")
    m_visited.clear();
    if (!program || !m_rows)
        return;
    if (checked)
    {
        WalkDependencies(*program);
        return;
    }
    // Unchecking works against the direction of the lists: each row is asked whether its kind 0
    // list names this program. Programs that only bundle it keep their boxes. A row always has a
    // config here, since CProgramSelection adds none without one.
    const std::wstring id = program->GetProgramID();
    for (int i = 0; i < Count(); ++i)
        for (const std::wstring& dependency : Dependencies(*Row(i)->GetConfig(), 0))
            if (EqualNoCase(dependency, id))
            {
                SetSelectHelper(i, false);
                break;
            }
    KMETHOD_END
}

// Goes down both lists depth first. A locked row is left as it is and its own dependencies are not
// followed.
void CInstallPlan::WalkDependencies(const CKProgramConfig& program)
{
    KMETHOD_BEGIN(L"CInstallPlan::WalkDependencies")
    for (int kind : {0, 1})
        for (const std::wstring& dependency : Dependencies(program, kind))
        {
            const int index = Find(dependency);
            CProgramRow* row = Row(index);
            if (!row)
            {
                Log(KLOG_WARNING, L"Program %s needs %s, which is not offered\n",
                    program.GetProgramID().c_str(), dependency.c_str());
                continue;
            }
            // SetSelectHelper returns false for a program met before, which ends the recursion
            // when programs need each other in a circle. A program left unchecked because it is
            // installed still returns true, so what it needs is checked all the same.
            if (row->IsCheckEnabled() && SetSelectHelper(index, true))
                WalkDependencies(*row->GetConfig());
        }
    KMETHOD_END
}

// The result says whether the row was reached for the first time, not whether its box is now
// checked.
bool CInstallPlan::SetSelectHelper(int index, bool checked)
{
    KMETHOD_BEGIN(L"CInstallPlan::SetSelectHelper")
    CProgramRow* row = Row(index);
    if (!row || !m_visited.insert(row->GetConfig()).second)
        return false;
    const CKProgramConfig* program = row->GetConfig();
    bool state;
    // The order of the tests is the rule: an installed same or newer version leaves the box empty
    // even when checking was asked for. When unchecking, a program with default state 2 stays
    // checked in install mode.
    if (IsSameOrNewerInstalled(*program))
        state = false;
    else if (checked)
        state = true;
    else
        state = program->GetDefaultCheckState() == 2 && !m_settings.uninstall;
    row->SetChecked(state);
    return true;
    KMETHOD_END
}

std::vector<int> CInstallPlan::BuildRunList()
{
    KMETHOD_BEGIN(L"CInstallPlan::BuildRunList")
    std::vector<int> runList;
    m_visited.clear();
    m_missing.clear();
    for (int i = 0; i < Count(); ++i)
        AddToRunList(i, true, runList);
    if (m_settings.uninstall)
    {
        // With rows 0, 1 (the launcher) and 2 all selected, the list 0, 1, 2 becomes 2, 1, 0 and
        // then 2, 0, 1. Without a launcher row the search is for -1, which no list holds, so
        // nothing moves.
        std::reverse(runList.begin(), runList.end());
        // The launcher goes last: the others' removals may still need it.
        auto at = std::find(runList.begin(), runList.end(), FindLauncher());
        if (at != runList.end())
        {
            const int launcher = *at;
            runList.erase(at);
            runList.push_back(launcher);
        }
    }
    return runList;
    KMETHOD_END
}

// Appends the program between its two groups of dependencies. If A needs B and bundles C, a call
// for A gives B, A, C.
bool CInstallPlan::AddToRunList(int index, bool onlySelected, std::vector<int>& runList)
{
    KMETHOD_BEGIN(L"CInstallPlan::AddToRunList")
    CProgramRow* row = Row(index);
    // The selection is tested before the program is marked as visited. The other way round, an
    // unchecked row would be marked when its turn came and could no longer be added as a
    // dependency of a later one.
    if (!row || (onlySelected && !IsSelected(index)))
        return false;
    const CKProgramConfig* program = row->GetConfig();
    // Marking comes before the walk, so a circle of dependencies ends here and no program enters
    // the list twice.
    if (!m_visited.insert(program).second)
        return false;
    bool needsWork = false, follow = false;
    GetInstallNeeds(*program, needsWork, follow);
    auto walk = [&](int kind) {
        if (!follow)
            return;
        for (const std::wstring& dependency : Dependencies(*program, kind))
        {
            const int found = Find(dependency);
            if (found < 0)
                NoteMissing(*program, dependency);
            else
                AddToRunList(found, m_settings.uninstall, runList);
        }
    };
    walk(0);
    if (needsWork)
        runList.push_back(index);
    walk(1);
    return true;
    KMETHOD_END
}

// Decides separately whether the program's own setup runs and whether its dependencies are looked
// at. An uninstall follows none, so there the list holds just the selected rows.
void CInstallPlan::GetInstallNeeds(const CKProgramConfig& program, bool& needsWork,
                                   bool& followDependencies) const
{
    KMETHOD_BEGIN(L"CInstallPlan::GetInstallNeeds")
    if (m_settings.uninstall)
    {
        needsWork = m_settings.installed.hasProducts(program);
        followDependencies = false;
    }
    else if (program.GetSetupVersionNumber().empty())
        needsWork = followDependencies = false;
    else
    {
        // With setup 2.0: installed 1.0 or nothing gives work and dependencies, installed 2.0
        // gives no work but still follows dependencies, installed 3.0 gives neither.
        needsWork = !IsSameOrNewerInstalled(program);
        followDependencies = !IsNewerInstalled(program);
    }
    KMETHOD_END
}

// A checked box is not enough: a program without work to do is not selected, so its dependencies
// are not walked on its account.
bool CInstallPlan::IsSelected(int index) const
{
    KMETHOD_BEGIN(L"CInstallPlan::IsSelected")
    const CProgramRow* row = Row(index);
    if (!row || !row->IsChecked())
        return false;
    bool needsWork = false, follow = false;
    GetInstallNeeds(*row->GetConfig(), needsWork, follow);
    return needsWork;
    KMETHOD_END
}

void CInstallPlan::NoteMissing(const CKProgramConfig& program, const std::wstring& dependency)
{
    KMETHOD_BEGIN(L"CInstallPlan::NoteMissing")
    Log(KLOG_WARNING, L"Program %s needs %s, which is not offered\n", program.GetProgramID().c_str(),
        dependency.c_str());
    // A program is walked once per build, so a pair can only repeat when its own lists name the
    // same id more than once. It is then logged again but stored once.
    const Missing pair(program.GetProgramID(), dependency);
    if (std::find(m_missing.begin(), m_missing.end(), pair) == m_missing.end())
        m_missing.push_back(pair);
    KMETHOD_END
}

std::optional<CInstallPlan::Conflict> CInstallPlan::FindConflict(const std::vector<int>& runList) const
{
    KMETHOD_BEGIN(L"CInstallPlan::FindConflict")
    for (int index : runList)
    {
        const CProgramRow* row = Row(index);
        if (!row)
            continue;
        // Only the installed version of the other program matters, not its box. With the bounds
        // 2.0 and 3.0, an installed 2.5 is a conflict and 3.0 is not.
        for (const CKProgramConfig::Conflict& conflict : row->GetConfig()->GetConflicts())
        {
            const int found = Find(conflict.id);
            const CProgramRow* other = Row(found);
            if (!other)
                continue;
            // Installed versions from the minimum up to, not including, the maximum; an empty
            // bound is open.
            const std::wstring installed = m_settings.installed.version(*other->GetConfig());
            if (installed.empty() ||
                (!conflict.minVersion.empty() &&
                 CKVersionHelper::Compare(installed, conflict.minVersion) < 0) ||
                (!conflict.maxVersion.empty() &&
                 CKVersionHelper::Compare(installed, conflict.maxVersion) >= 0))
                continue;
            return Conflict{index, found};
        }
    }
    return std::nullopt;
    KMETHOD_END
}

// Goes by the boxes, not by the run list, so unchecked dependencies that BuildRunList adds are not
// in the sum.
uint64_t CInstallPlan::GetInstSize() const
{
    KMETHOD_BEGIN(L"CInstallPlan::GetInstSize")
    uint64_t size = 0;
    for (int i = 0; i < Count(); ++i)
        if (Row(i)->IsChecked())
            size += uint64_t(Row(i)->GetConfig()->GetInstalledSize());
    return size;
    KMETHOD_END
}

uint64_t CInstallPlan::GetFreeDiskSpace(wchar_t drive) const
{
    KMETHOD_BEGIN(L"CInstallPlan::GetFreeDiskSpace")
    return m_settings.freeSpace ? m_settings.freeSpace(drive) : SystemFreeSpace(drive);
    KMETHOD_END
}
