#pragma once
#include "KInstallConfig.h"
#include <functional>
#include <string>
#include <vector>

// Checks a setup configuration for media authors: twenty numbered tests over an install
// configuration of its own. Every problem is logged at ERROR; the report gets one line per test
// run; the result is the number of failed tests.
class CKConfigValidator
{
public:
    // Receives every problem message as it is logged (for a console).
    using ProblemSink = std::function<void(const std::wstring&)>;

    CKConfigValidator() = default;
    explicit CKConfigValidator(ProblemSink sink) : m_sink(std::move(sink)) {}
    CKConfigValidator(const CKConfigValidator&) = delete;
    CKConfigValidator& operator=(const CKConfigValidator&) = delete;

    int ValidateConfig(const std::wstring& fileName);

    const std::wstring& GetReport() const { return m_report; }
    const std::vector<std::wstring>& GetProblems() const { return m_problems; }
    int GetErrorCount() const { return m_errors; }
    const CKInstallConfig& GetConfig() const { return m_config; }

private:
    // Runs one test: its line in the report, and the count when it logged a problem.
    bool RunTest(int number, const wchar_t* name, const std::function<void()>& test);
    void Problem(const std::wstring& message);

    void TestConfigFileExistence();
    void TestConfigRead();
    void TestLanguageIDs();
    void TestLanguageNames();
    void TestCategoryCount();
    void TestCategoryIDs();
    void TestCategoryTextsForAllLanguages();
    void TestVendorCount();
    void TestVendorIDs();
    void TestVendorTextsForAllLanguages();
    void TestWelcomeEULANWAFiles();
    void TestProgramCount();
    void TestProgramIDs();
    void TestProgramNames();
    void TestProgramCategories();
    void TestProgramDependencies();
    void TestProgramSetupVersions();
    void TestProgramRequiredAttrs();
    void TestProgramIconResources();
    void TestProgramTextsForAllLanguages();

    // Shared by the language, category and vendor tests.
    void TestIdList(const std::vector<std::wstring>& ids, const wchar_t* missingFormat,
                    const wchar_t* duplicateFormat);
    void TestTextsForAllLanguages(size_t count, bool vendors, const wchar_t* missingFormat,
                                  const wchar_t* duplicateFormat);
    // The "name" and "desc" texts of one program in one language; false at the first missing one.
    bool CheckProgramTexts(CKProgramConfig& program, const std::wstring& language);
    std::vector<CKProgramConfig*> Programs() const;
    CKProgramConfig* FindProgram(const std::wstring& id) const;

    CKInstallConfig m_config;
    std::wstring m_fileName;
    std::wstring m_report;
    int m_errors = 0;
    std::vector<std::wstring> m_problems;
    size_t m_problemsBefore = 0;
    ProblemSink m_sink;
};
