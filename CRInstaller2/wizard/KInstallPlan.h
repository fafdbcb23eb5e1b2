#pragma once
#include "KProgramSelection.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What the program selection means for the installation, without a window: checking a program
// checks what it needs, the run list in the order the setups run, conflicts with installed
// programs, the installation size and the free space.
class CInstallPlan
{
public:
    // What is installed now; asked anew on every use, so that a setup that has just ended counts.
    struct Installed
    {
        // The installed version of a program; empty when none is.
        std::function<std::wstring(const CKProgramConfig&)> version;
        // Whether the installer knows a product of the program (what an uninstall removes).
        std::function<bool(const CKProgramConfig&)> hasProducts;
    };
    // Bytes available to the caller on a drive ("X:"); 0 is the drive with the program files.
    using FreeSpaceQuery = std::function<uint64_t(wchar_t drive)>;

    static Installed SystemInstalled();
    static uint64_t SystemFreeSpace(wchar_t drive);
    // The processor architecture as the dependency lists name it.
    static std::wstring SystemArchitecture();

    struct Settings
    {
        bool uninstall = false;
        // The filters of the dependency lists.
        std::wstring language = L"en-uk";
        std::wstring architecture = L"x86";
        Installed installed = SystemInstalled();
        FreeSpaceQuery freeSpace = SystemFreeSpace;
    };

    // A program of the run list that an installed version of another program stops; row indices.
    struct Conflict
    {
        int program = -1;
        int other = -1;
    };
    // Program id and the id of a dependency that has no row.
    using Missing = std::pair<std::wstring, std::wstring>;

    // rows may be null: no selection, nothing checked.
    CInstallPlan(const CProgramSelection* rows, Settings settings);

    // A click on a program's box: checking checks what it depends on and bundles (all the way
    // down), unchecking unchecks the programs that depend on it directly.
    void SelectDependencies(const CKProgramConfig* program, bool checked);

    // The rows whose setups run, in order: what a program depends on before it (also when
    // unchecked, in install mode), what it bundles after it; reversed for an uninstall, with the
    // launcher last. Dependencies without a row are collected in GetMissing.
    std::vector<int> BuildRunList();
    const std::vector<Missing>& GetMissing() const { return m_missing; }
    // The first conflict of the run list's programs with installed ones.
    std::optional<Conflict> FindConflict(const std::vector<int>& runList) const;
    // The row of the launcher, whose setup learns the update address; -1 when there is none.
    int FindLauncher() const;

    // The sum of the checked programs' installed sizes.
    uint64_t GetInstSize() const;
    uint64_t GetFreeDiskSpace(wchar_t drive) const;

    bool IsSameOrNewerInstalled(const CKProgramConfig& program) const;
    bool IsNewerInstalled(const CKProgramConfig& program) const;

private:
    int Count() const;
    CProgramRow* Row(int index) const;
    int Find(const std::wstring& id) const;
    std::vector<std::wstring> Dependencies(const CKProgramConfig& program, int kind) const;
    void WalkDependencies(const CKProgramConfig& program);
    bool SetSelectHelper(int index, bool checked);
    bool AddToRunList(int index, bool onlySelected, std::vector<int>& runList);
    void GetInstallNeeds(const CKProgramConfig& program, bool& needsWork, bool& followDependencies) const;
    bool IsSelected(int index) const;
    void NoteMissing(const CKProgramConfig& program, const std::wstring& dependency);

    const CProgramSelection* m_rows;
    Settings m_settings;
    std::set<const CKProgramConfig*> m_visited;
    std::vector<Missing> m_missing;
};
