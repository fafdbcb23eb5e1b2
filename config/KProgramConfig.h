#pragma once
#include "KXmlNode.h"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

class CKInstallStatus;
class CKProgramStatusLink;

// Where a program configuration was read from; Any is a query value only.
enum ProgramOrigin : int
{
    Media = 0,
    Web = 1,
    Any = 2,
};

// One installable program in one version: an owned copy of a "program" element of a setup
// configuration and the answers the wizard and the engine need from it.
class CKProgramConfig
{
public:
    struct Conflict
    {
        std::wstring id;
        std::wstring minVersion;
        std::wstring maxVersion;
    };
    // (pattern text, replacement) pairs applied to the setup arguments.
    using ArgPatterns = std::vector<std::pair<std::wstring, std::wstring>>;

    CKProgramConfig(const XmlNode& program, const std::wstring& language, ProgramOrigin origin,
                    const std::wstring& baseUrl);
    // Takes the element over instead of copying it.
    CKProgramConfig(std::unique_ptr<XmlNode> program, const std::wstring& language, ProgramOrigin origin,
                    const std::wstring& baseUrl);
    // Copies everything but the install path and the install status.
    CKProgramConfig(const CKProgramConfig& other);
    CKProgramConfig& operator=(const CKProgramConfig&) = delete;
    // Detaches its install status record.
    virtual ~CKProgramConfig();

    const XmlNode& GetNode() const { return *m_element; }
    ProgramOrigin GetProgramOrigin() const { return m_origin; }
    const std::wstring& GetBaseURL() const { return m_baseUrl; }

    // Languages: texts and, when set, the package choice.
    std::wstring GetLanguage() const;
    void SetLanguage(const std::wstring& language);
    std::wstring GetSetupLanguage() const;
    void SetSetupLanguage(const std::wstring& language);

    // Attributes of "program".
    std::wstring GetProgramID() const;
    std::wstring GetName() const;
    std::wstring GetCategory() const;
    std::wstring GetVendor() const;
    std::wstring GetLangFromID() const;
    int GetDefaultCheckState() const;
    bool GetDefaultUninstallState() const;
    bool IsAutoRun() const;
    bool IsHidden() const;
    bool IsCustomInstallDisabled() const;
    bool IsRebootForced() const;
    bool IsNWARequired() const;
    bool IsCDInstallDisabled() const;
    std::wstring GetMinOSVersionNumber() const;
    std::wstring GetMaxOSVersionNumber() const;
    std::wstring GetSupportedArchitecture() const;

    // "version-info".
    std::wstring GetSetupVersionNumber() const;
    std::wstring GetSetupUpgradeCode() const;

    // The chosen "setup-prog" and what it says.
    XmlNode* GetSetupProgNode() const;
    bool IsX64PackageAvailable() const;
    // The same for a given architecture code (0 x86, 9 x64) instead of this system's.
    XmlNode* GetSetupProgNode(WORD architecture) const;
    bool IsX64PackageAvailable(WORD architecture) const;
    std::vector<std::wstring> GetSetupProgLanguages() const;
    std::wstring GetSetupProgPath() const;
    std::wstring GetSetupProgType() const;
    std::wstring GetSha1Checksum() const;
    // 64 hexadecimal digits, or empty; checked beside the SHA-1 when both are given.
    std::wstring GetSha256Checksum() const;
    int64_t GetFileSize() const;
    int64_t GetInstalledSize() const;
    std::wstring GetSetupProgArgSilent() const;
    std::wstring GetSetupProgArgInteractive() const;
    bool IsSilentForcedVisible() const;
    int GetSetupProgTickCount() const;
    static bool IsDirectX9BInstalled();

    // Resources, dependencies, conflicts, devices.
    std::wstring GetResourceText(const std::wstring& textId, const std::wstring& language,
                                 bool fallBackToEnglish) const;
    bool GetResourceImagePath(const std::wstring& imageId, std::wstring& path) const;
    XmlNode* GetDependenciesNode() const;
    XmlNode* GetConflictsNode() const;
    // kind 0: "depend-on", 1: "bundle", 2: every child.
    std::vector<std::wstring> GetDependencies(int kind, const std::wstring& language,
                                              const std::wstring& architecture) const;
    std::vector<Conflict> GetConflicts() const;
    std::vector<std::wstring> GetSupportedMCs() const;

    // The system this runs on.
    bool IsSupportedByWinVer(const std::wstring& systemVersion, WORD architecture) const;
    bool IsSupportedByWinVer() const;

    // Installing and starting.
    void SetDesiredInstallDrive(wchar_t drive);
    std::wstring GetInstallPath() const;
    void SetInstallPathPassed(bool passed);
    bool IsInstallPathPassed() const;
    std::wstring GetProgramRunPath() const;
    CKInstallStatus* GetInstallStatus() const;
    // The link is told when this configuration is destroyed first.
    void SetInstallStatus(CKInstallStatus* status, CKProgramStatusLink* link = nullptr);
    // Null when the wizard attached none.
    const ArgPatterns* GetArgPatterns() const;
    void SetArgPatterns(const ArgPatterns& patterns);

    // Installed version: probed anew on every call.
    std::wstring GetInstalledVersionNumber() const;
    std::vector<std::wstring> GetInstalledProductCodes() const;
    bool IsAnyVerInstalled() const;
    bool IsOlderInstalled() const;
    bool IsNewerInstalled() const;
    bool IsSameOrNewerInstalled() const;

    // Conversions.
    static std::wstring ConvertJavaPath(const std::wstring& text);
    std::wstring ConvertRelativePathToURL(const std::wstring& path) const;
    bool ConvertDataFilePath(const std::wstring& path, std::wstring& outPath) const;
    static void GetRegistryKeyAndValue(const std::wstring& fullPath, std::wstring& key,
                                       std::wstring& valueName);
    static std::wstring GetRegistryValueWithJavaPathConv(const std::wstring& fullPath, bool use64bitView);

private:
    std::wstring GetAttribute(const wchar_t* name) const;
    std::wstring GetChildAttribute(const wchar_t* child, const wchar_t* name) const;
    std::wstring GetSetupProgAttribute(const wchar_t* name) const;
    bool GetBoolAttribute(const wchar_t* name, bool defaultValue) const;
    // The text language when no setup language is set.
    std::wstring GetPackageLanguage() const;

    std::unique_ptr<XmlNode> m_element;
    std::wstring m_language;
    std::wstring m_setupLanguage;
    ProgramOrigin m_origin;
    std::wstring m_baseUrl;
    std::wstring m_installPath;
    bool m_installPathPassed = false;
    CKInstallStatus* m_installStatus = nullptr;
    CKProgramStatusLink* m_statusLink = nullptr;
    std::unique_ptr<ArgPatterns> m_argPatterns;
};
