#pragma once
#include "KBackgroundLibrary.h"
#include "KHandle.h"
#include "KProgramConfig.h"
#include "KXmlNode.h"
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Orders setup versions from the highest to the lowest; versions that compare equal are one key.
struct CKVersionGreater
{
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Every loaded setup version of one program id.
using CKProgramVersionSet = std::map<std::wstring, std::unique_ptr<CKProgramConfig>, CKVersionGreater>;

// The setup configuration: the top level of SetupConfig.xml and the programs of the media and of
// the update server, indexed by id.
class CKInstallConfig
{
public:
    CKInstallConfig();
    CKInstallConfig(const CKInstallConfig&) = delete;
    CKInstallConfig& operator=(const CKInstallConfig&) = delete;
    virtual ~CKInstallConfig();

    // The installer library this object keeps loaded, loaded now if it was not yet; null without one.
    HMODULE GetInstallerLibrary();

    // The text of a setup configuration file: by its mark, else UTF-8 when valid, else ANSI. The
    // validator and the start-up read SetupConfig.xml through this one reader.
    static std::wstring ReadConfigText(const std::wstring& path);
    // Loading and clearing. Parse errors are not reported: what could be read is kept.
    void LoadBaseConfig(const std::wstring& xml);
    void AddProgramConfigs(const std::wstring& xml, ProgramOrigin origin, bool includeNWARequired,
                           const std::wstring& baseUrl);
    void LoadProgramConfigs(const XmlNode& tree, ProgramOrigin origin, bool includeNWARequired,
                            const std::wstring& baseUrl);
    void ClearPrograms();
    void Clear();
    static void ClearMap(CKProgramVersionSet& set);
    const XmlNode& GetRoot() const { return m_root; }

    // Programs.
    size_t GetProgramCount() const;
    CKProgramVersionSet* GetProgramConfigsByID(const std::wstring& id) const;
    CKProgramConfig* GetLatestProgramConfigByID(const std::wstring& id) const;
    CKProgramConfig* GetLatestProgramConfigAt(size_t position) const;
    CKProgramConfig* FindBestConfig(const CKProgramVersionSet* set, ProgramOrigin origin) const;
    void GetProgramConfigsByCategory(const std::wstring& categoryId,
                                     std::vector<CKProgramVersionSet*>& result) const;

    // Languages.
    std::wstring GetLanguage() const;
    void SetLanguage(const std::wstring& code);
    void InitDependantLanguages();
    void SetDependantLanguages(const CKProgramConfig& program);
    std::vector<std::wstring> GetLanguages(bool onlyUILanguages) const;
    std::vector<std::wstring> GetFullLanguages(bool onlyUILanguages) const;
    std::wstring GetLanguageName(const std::wstring& code) const;

    // Top level.
    bool IsUninstallerXML() const;
    bool AdvertiseMediaPlayer11() const;
    bool IsWebInstaller() const;
    std::wstring GetEULAPath() const;
    std::wstring GetNWAPath() const;
    std::wstring GetWelcomePath() const;
    size_t GetCategoryCount() const;
    size_t GetVendorCount() const;
    std::wstring GetCategoryId(size_t position) const;
    std::wstring GetVendorId(size_t position) const;
    std::wstring GetCategoryText(const std::wstring& categoryId, const std::wstring& language) const;
    std::wstring GetVendorText(const std::wstring& vendorId, const std::wstring& language) const;
    std::wstring GetCategoryImagePath(const std::wstring& categoryId, const std::wstring& imageId) const;
    std::wstring GetCategoryTextAt(size_t position, const std::wstring& language) const;
    std::wstring GetVendorTextAt(size_t position, const std::wstring& language) const;
    std::wstring GetUpdateServerXMLConfigURL(bool useDefault) const;
    static std::wstring GetUpdateServerBinBaseURL(const XmlNode& tree);
    std::vector<std::wstring> GetMediaIntendedMCs() const;

private:
    // Loads the program elements of tree; with takeElements they move out of it instead of being copied.
    void LoadPrograms(const XmlNode& tree, ProgramOrigin origin, bool includeNWARequired,
                      const std::wstring& baseUrl, bool takeElements);
    void AddProgram(std::unique_ptr<CKProgramConfig> config, bool includeNWARequired);
    std::vector<std::wstring> GetLangAttributes(const wchar_t* attribute, bool onlyUILanguages) const;
    std::wstring GetDocumentPath(const wchar_t* parent, const wchar_t* child) const;
    std::wstring GetCategoryIdHelper(size_t position, const wchar_t* parent, const wchar_t* child) const;
    std::wstring GetCategoryTextHelper(size_t position, const wchar_t* parent, const wchar_t* child,
                                       const std::wstring& language) const;
    CKProgramConfig* FindBestConfig(const CKProgramVersionSet& set, ProgramOrigin origin,
                                    bool uninstaller) const;
    CKProgramConfig* FindBestConfigOfOrigin(const CKProgramVersionSet& set, ProgramOrigin origin,
                                            bool uninstaller) const;

    XmlNode m_root;
    std::wstring m_language = L"en-uk";
    std::vector<std::unique_ptr<CKProgramVersionSet>> m_programs;
    std::unordered_map<std::wstring, size_t> m_index;
    CKBackgroundLibrary m_msi;
};
