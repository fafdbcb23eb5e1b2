/*
 * Checks a setup configuration with a fixed series of numbered tests and returns how many of them
 * failed. The tests run through RunTest and state their findings by calling Problem; RunTest
 * judges a test by whether the list of problems grew. The first two tests find the file and load
 * it into m_config, which the later ones read, so those run only after both have passed. Repeated
 * ids and texts are found without regard to case.
 */
#include "KConfigValidator.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KXmlText.h"

namespace
{
const wchar_t kReportPrefix[] = L"SetupConfig";
} // namespace

// The result counts failed tests, not problems: two duplicate language IDs are two problems but
// add 1. A file that does not exist gives 1, because the second test is then not run. The results
// of an earlier run are cleared first, so one validator can check several files in turn.
int CKConfigValidator::ValidateConfig(const std::wstring& fileName)
{
    KMETHOD_BEGIN(L"CKConfigValidator::ValidateConfig")
    m_fileName = fileName;
    m_report = L"Test-report:\n\n";
    m_errors = 0;
    m_problems.clear();
    m_config.Clear();

    // The file must exist and read before anything in it can be judged.
    if (RunTest(1, L"TestConfigFileExistence", [this] { TestConfigFileExistence(); }) &&
        RunTest(2, L"TestConfigRead", [this] { TestConfigRead(); }))
    {
        // From here on the result of RunTest is ignored: a failed test does not stop the next one,
        // so a single run gathers the problems of them all.
        RunTest(3, L"TestLanguageIDs", [this] { TestLanguageIDs(); });
        RunTest(4, L"TestLanguageNames", [this] { TestLanguageNames(); });
        RunTest(5, L"TestCategoryCount", [this] { TestCategoryCount(); });
        RunTest(6, L"TestCategoryIDs", [this] { TestCategoryIDs(); });
        RunTest(7, L"TestCategoryTextsForAllLanguages", [this] { TestCategoryTextsForAllLanguages(); });
        RunTest(8, L"TestVendorCount", [this] { TestVendorCount(); });
        RunTest(9, L"TestVendorIDs", [this] { TestVendorIDs(); });
        RunTest(10, L"TestVendorTextsForAllLanguages", [this] { TestVendorTextsForAllLanguages(); });
        RunTest(11, L"TestWelcomeEULANWAFiles", [this] { TestWelcomeEULANWAFiles(); });
        RunTest(12, L"TestProgramCount", [this] { TestProgramCount(); });
        RunTest(13, L"TestProgramIDs", [this] { TestProgramIDs(); });
        RunTest(14, L"TestProgramNames", [this] { TestProgramNames(); });
        RunTest(15, L"TestProgramCategories", [this] { TestProgramCategories(); });
        RunTest(16, L"TestProgramDependencies", [this] { TestProgramDependencies(); });
        RunTest(17, L"TestProgramSetupVersions", [this] { TestProgramSetupVersions(); });
        RunTest(18, L"TestProgramRequiredAttrs", [this] { TestProgramRequiredAttrs(); });
        RunTest(19, L"TestProgramIconResources", [this] { TestProgramIconResources(); });
        RunTest(20, L"TestProgramTextsForAllLanguages", [this] { TestProgramTextsForAllLanguages(); });
    }
    // The report is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    Log(KLOG_INFO, L"%s", m_report.c_str());
    return m_errors;
    KMETHOD_END
}

bool CKConfigValidator::RunTest(int number, const wchar_t* name, const std::function<void()>& test)
{
    KMETHOD_BEGIN(L"CKConfigValidator::RunTest")
    m_problemsBefore = m_problems.size();
    test();
    // A test returns nothing: it has passed when it added no entry to m_problems. One that loops
    // over an empty list therefore passes.
    const bool passed = m_problems.size() == m_problemsBefore;
    // The third test, for example, gives "[SetupConfig.3] TestLanguageIDs passed."
    m_report += KFormat(passed ? L"[%s.%d] %s passed." : L"[%s.%d] %s failed.", kReportPrefix, number, name);
    m_report += L"\n";
    if (!passed)
        ++m_errors;
    return passed;
    KMETHOD_END
}

// Tests must report through here, since an entry in m_problems is what makes RunTest fail them.
// The message is logged and handed to the sink, if one is set, at once; the report itself names
// only the tests.
void CKConfigValidator::Problem(const std::wstring& message)
{
    KMETHOD_BEGIN(L"CKConfigValidator::Problem")
    Log(KLOG_ERROR, L"%s", message.c_str());
    m_problems.push_back(message);
    if (m_sink)
        m_sink(message);
    KMETHOD_END
}

void CKConfigValidator::TestConfigFileExistence()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestConfigFileExistence")
    if (!CKFileUtilities::FileExists(m_fileName))
        Problem(KFormat(L"File not found [%s]", m_fileName.c_str()));
    KMETHOD_END
}

// The same file supplies both the base configuration and the programs, and the base is loaded
// first. A CKException while reading becomes a problem and ends the test, which keeps the later
// tests from judging a configuration that is only partly loaded.
void CKConfigValidator::TestConfigRead()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestConfigRead")
    std::wstring text;
    try
    {
        text = CKInstallConfig::ReadConfigText(m_fileName);
    }
    catch (CKException&)
    {
        Problem(KFormat(L"Error while reading file [%s]", m_fileName.c_str()));
        return;
    }
    m_config.LoadBaseConfig(text);
    try
    {
        text = CKInstallConfig::ReadConfigText(m_fileName);
    }
    catch (CKException&)
    {
        Problem(KFormat(L"Error while reading file [%s]", m_fileName.c_str()));
        return;
    }
    m_config.AddProgramConfigs(text, Media, true, L"");
    KMETHOD_END
}

// An empty id is reported with its zero-based position and not compared, so two empty ones count
// as missing twice and never as duplicates. For "A", "a", "A" the second and the third entry are
// reported, each once, because the inner loop stops at the first match.
void CKConfigValidator::TestIdList(const std::vector<std::wstring>& ids, const wchar_t* missingFormat,
                                   const wchar_t* duplicateFormat)
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestIdList")
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i].empty())
        {
            Problem(KFormat(missingFormat, int(i)));
            continue;
        }
        // Each repetition is reported once, at its later place.
        for (size_t j = 0; j < i; ++j)
            if (KXmlText::EqualsNoCase(ids[i], ids[j]))
            {
                Problem(KFormat(duplicateFormat, ids[i].c_str()));
                break;
            }
    }
    KMETHOD_END
}

void CKConfigValidator::TestLanguageIDs()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestLanguageIDs")
    TestIdList(m_config.GetLanguages(false), L"No language ID found [%d]", L"Duplicate language ID found [%s]");
    KMETHOD_END
}

void CKConfigValidator::TestLanguageNames()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestLanguageNames")
    TestIdList(m_config.GetFullLanguages(false), L"No language name found [%d]",
               L"Duplicate language name found [%s]");
    KMETHOD_END
}

// An empty list needs this test of its own: the ID and text tests would loop over nothing and
// pass.
void CKConfigValidator::TestCategoryCount()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestCategoryCount")
    if (m_config.GetCategoryCount() < 1)
        Problem(L"No categories defined.");
    KMETHOD_END
}

void CKConfigValidator::TestCategoryIDs()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestCategoryIDs")
    std::vector<std::wstring> ids;
    // Empty ids go into the list too, so the position that TestIdList reports is the category's
    // own index.
    for (size_t i = 0; i < m_config.GetCategoryCount(); ++i)
        ids.push_back(m_config.GetCategoryId(i));
    TestIdList(ids, L"No category ID found [%d]", L"Duplicate category ID found [%s]");
    KMETHOD_END
}

// Texts are compared only within one language; the same text in two languages is no problem.
// Unlike in TestIdList, a repetition is reported at its earlier place: for "X", "Y", "x" the
// message names index 0, and index 2 adds nothing. An empty text is reported as missing and
// matches no other.
void CKConfigValidator::TestTextsForAllLanguages(size_t count, bool vendors, const wchar_t* missingFormat,
                                                 const wchar_t* duplicateFormat)
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestTextsForAllLanguages")
    for (const std::wstring& language : m_config.GetLanguages(false))
    {
        std::vector<std::wstring> texts;
        for (size_t i = 0; i < count; ++i)
            texts.push_back(vendors ? m_config.GetVendorTextAt(i, language) : m_config.GetCategoryTextAt(i, language));
        for (size_t i = 0; i < count; ++i)
        {
            if (texts[i].empty())
            {
                Problem(KFormat(missingFormat, int(i), language.c_str()));
                continue;
            }
            for (size_t j = i + 1; j < count; ++j)
                if (KXmlText::EqualsNoCase(texts[i], texts[j]))
                {
                    Problem(KFormat(duplicateFormat, int(i), language.c_str()));
                    break;
                }
        }
    }
    KMETHOD_END
}

void CKConfigValidator::TestCategoryTextsForAllLanguages()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestCategoryTextsForAllLanguages")
    TestTextsForAllLanguages(m_config.GetCategoryCount(), false, L"No category text found [%d, %s]",
                             L"Duplicate category text found in language [%d, %s]");
    KMETHOD_END
}

void CKConfigValidator::TestVendorCount()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestVendorCount")
    if (m_config.GetVendorCount() < 1)
        Problem(L"No vendors defined.");
    KMETHOD_END
}

void CKConfigValidator::TestVendorIDs()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestVendorIDs")
    std::vector<std::wstring> ids;
    for (size_t i = 0; i < m_config.GetVendorCount(); ++i)
        ids.push_back(m_config.GetVendorId(i));
    TestIdList(ids, L"No vendor ID found [%d]", L"Duplicate vendor ID found [%s]");
    KMETHOD_END
}

void CKConfigValidator::TestVendorTextsForAllLanguages()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestVendorTextsForAllLanguages")
    TestTextsForAllLanguages(m_config.GetVendorCount(), true, L"No vendor text found [%d, %s]",
                             L"Duplicate vendor text found in language [%d, %s]");
    KMETHOD_END
}

// The paths depend on the configuration's language, so it is switched before they are asked for,
// and m_config stays at the last language afterwards. An empty path counts as a missing file and
// shows as empty brackets in the message. A file that several languages share is reported once for
// each of them.
void CKConfigValidator::TestWelcomeEULANWAFiles()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestWelcomeEULANWAFiles")
    for (const std::wstring& language : m_config.GetLanguages(false))
    {
        m_config.SetLanguage(language);
        for (const std::wstring& path : {m_config.GetNWAPath(), m_config.GetEULAPath(), m_config.GetWelcomePath()})
            if (path.empty() || !CKFileUtilities::FileExists(path))
                Problem(KFormat(L"File not found [%s]", path.c_str()));
    }
    KMETHOD_END
}
