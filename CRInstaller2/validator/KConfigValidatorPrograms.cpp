// The program tests of the validator (tests 12 to 20).
#include "KConfigValidator.h"
#include "KChecksums.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KXmlText.h"

// Collects the latest configuration of each program index and leaves out the indexes where that is
// null, so the callers can use every pointer unchecked. The result can therefore be shorter than
// GetProgramCount(). Although the method is const, the pointers are mutable, and some tests change
// the language of the programs through them.
std::vector<CKProgramConfig*> CKConfigValidator::Programs() const
{
    KMETHOD_BEGIN(L"CKConfigValidator::Programs")
    std::vector<CKProgramConfig*> programs;
    for (size_t i = 0; i < m_config.GetProgramCount(); ++i)
        if (CKProgramConfig* program = m_config.GetLatestProgramConfigAt(i))
            programs.push_back(program);
    return programs;
    KMETHOD_END
}

// Compares without regard to case and returns the first match in configuration order, or null when
// no program has the ID. With duplicate IDs the later programs are never returned.
CKProgramConfig* CKConfigValidator::FindProgram(const std::wstring& id) const
{
    KMETHOD_BEGIN(L"CKConfigValidator::FindProgram")
    for (CKProgramConfig* program : Programs())
        if (KXmlText::EqualsNoCase(program->GetProgramID(), id))
            return program;
    return nullptr;
    KMETHOD_END
}

// Uses the raw count and not Programs(), so an index without a latest configuration still counts
// as a program here.
void CKConfigValidator::TestProgramCount()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramCount")
    if (m_config.GetProgramCount() < 1)
        Problem(L"No programs defined.");
    KMETHOD_END
}

void CKConfigValidator::TestProgramIDs()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramIDs")
    const std::vector<CKProgramConfig*> programs = Programs();
    // Compares each pair once, with j always behind i. An ID used by three programs gives three
    // messages, for the pairs 0-1, 0-2 and 1-2. IDs that differ only in case count as duplicates,
    // which matches the lookup in FindProgram.
    for (size_t i = 0; i < programs.size(); ++i)
        for (size_t j = i + 1; j < programs.size(); ++j)
            if (KXmlText::EqualsNoCase(programs[i]->GetProgramID(), programs[j]->GetProgramID()))
                Problem(KFormat(L"Duplicate program ID found [%s]", programs[j]->GetProgramID().c_str()));
    KMETHOD_END
}

void CKConfigValidator::TestProgramNames()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramNames")
    for (CKProgramConfig* program : Programs())
        if (program->GetName().empty())
            Problem(KFormat(L"Program name not defined [%s]", program->GetProgramID().c_str()));
    KMETHOD_END
}

// Unlike program IDs, categories are compared exactly, so a difference in case makes a category
// invalid. An empty category is reported too, unless the configuration lists an empty category ID.
void CKConfigValidator::TestProgramCategories()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramCategories")
    for (CKProgramConfig* program : Programs())
    {
        const std::wstring category = program->GetCategory();
        bool found = false;
        for (size_t i = 0; i < m_config.GetCategoryCount() && !found; ++i)
            found = m_config.GetCategoryId(i) == category;
        if (!found)
            Problem(KFormat(L"Invalid category found [%s]", category.c_str()));
    }
    KMETHOD_END
}

// Looks up the dependencies of every program once per language, so an ID missing in three
// languages is logged three times. With no languages defined the loops do nothing and the test
// logs nothing.
void CKConfigValidator::TestProgramDependencies()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramDependencies")
    const std::vector<std::wstring> languages = m_config.GetLanguages(false);
    for (CKProgramConfig* program : Programs())
        for (const std::wstring& language : languages)
            for (const std::wstring& id : program->GetDependencies(2, language, L"x86"))
            {
                CKProgramConfig* dependency = FindProgram(id);
                if (!dependency)
                {
                    Problem(
                        KFormat(L"Missing dependency [%s -> %s]", program->GetName().c_str(), id.c_str()));
                    // Without a program there are no texts to check, and the reference taken below
                    // needs a valid pointer.
                    continue;
                }
                // Its texts are worth a message here, but they are test 20's to judge.
                const size_t before = m_problems.size();
                CheckProgramTexts(*dependency, language);
                // Raises the baseline by the number of messages the text check added, so the
                // distance between it and m_problems.size() stays the same. With a baseline of 4
                // and 5 problems, one missing text makes them 5 and 6, and the difference is still
                // 1. Missing dependencies do not move the baseline.
                m_problemsBefore += m_problems.size() - before;
            }
    KMETHOD_END
}

void CKConfigValidator::TestProgramSetupVersions()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramSetupVersions")
    for (CKProgramConfig* program : Programs())
        if (program->GetSetupVersionNumber().empty())
            Problem(KFormat(L"Setup version not defined [%s]", program->GetProgramID().c_str()));
    KMETHOD_END
}

// Checks the setup data of every program in every language, hidden programs included. The checks
// are independent, so one program can log several messages for one language.
void CKConfigValidator::TestProgramRequiredAttrs()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramRequiredAttrs")
    const std::vector<std::wstring> languages = m_config.GetLanguages(false);
    for (CKProgramConfig* program : Programs())
        for (const std::wstring& language : languages)
        {
            // Must come before the getters below, so that they are asked with this language
            // selected. The change stays on the shared configuration: after the test each program
            // is left at the last language of the list.
            program->SetSetupLanguage(language);
            const std::wstring name = program->GetName();
            const std::wstring path = program->GetSetupProgPath();
            // An empty path has its own message and skips the file check, so a path is never
            // reported twice in one pass.
            if (path.empty())
                Problem(KFormat(L"No setup-program defined to [%s] in language [%s]", name.c_str(),
                                language.c_str()));
            else if (!CKFileUtilities::FileExists(path))
                Problem(KFormat(L"File not found [%s]", path.c_str()));
            if (program->GetSetupProgTickCount() < 1)
                Problem(KFormat(L"Invalid tick count [%s] in language %s", name.c_str(), language.c_str()));
            if (program->GetInstalledSize() <= 0)
                Problem(
                    KFormat(L"Invalid installed size [%s] in language %s", name.c_str(), language.c_str()));
            if (program->GetSetupProgType().empty())
                Problem(KFormat(L"Setup program type not defined [%s] in language %s", name.c_str(),
                                language.c_str()));
            const std::wstring sha256 = program->GetSha256Checksum();
            // The checksum is optional, so an empty one passes. Only the form of the text is
            // tested here; the setup file is not hashed.
            if (!sha256.empty() && !CKChecksums::IsSha256Text(sha256))
                Problem(
                    KFormat(L"Invalid SHA-256 checksum [%s] in language %s (64 hexadecimal digits expected)",
                            name.c_str(), language.c_str()));
        }
    KMETHOD_END
}

// Each program needs both images. A path that is not defined and a file that does not exist are
// told apart by their messages, and the path is used only when the lookup succeeded.
void CKConfigValidator::TestProgramIconResources()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramIconResources")
    for (CKProgramConfig* program : Programs())
        for (const wchar_t* imageId : {L"icon", L"icon_installed"})
        {
            std::wstring path;
            if (!program->GetResourceImagePath(imageId, path))
                Problem(
                    KFormat(L"Icon resource path not defined [%s, %s]", program->GetName().c_str(), imageId));
            else if (!CKFileUtilities::FileExists(path))
                Problem(KFormat(L"Icon resource not found [%s, %s]", program->GetName().c_str(), imageId));
        }
    KMETHOD_END
}

// A missing "name" ends the check before "desc" is looked at, so one call logs at most one
// problem. The program stays switched to the given language afterwards.
bool CKConfigValidator::CheckProgramTexts(CKProgramConfig& program, const std::wstring& language)
{
    KMETHOD_BEGIN(L"CKConfigValidator::CheckProgramTexts")
    program.SetLanguage(language);
    for (const wchar_t* textId : {L"name", L"desc"})
        if (program.GetResourceText(textId, language, false).empty())
        {
            Problem(KFormat(L"Resource text not found [%s, %s, %s]", program.GetName().c_str(), textId,
                            language.c_str()));
            return false;
        }
    return true;
    KMETHOD_END
}

// Stops the whole test at the first missing text, so later programs and languages are not looked
// at until that one is there. Hidden programs are skipped here, but their texts are still looked
// up in TestProgramDependencies when another program depends on them.
void CKConfigValidator::TestProgramTextsForAllLanguages()
{
    KMETHOD_BEGIN(L"CKConfigValidator::TestProgramTextsForAllLanguages")
    const std::vector<std::wstring> languages = m_config.GetLanguages(false);
    for (CKProgramConfig* program : Programs())
    {
        if (program->IsHidden())
            continue;
        for (const std::wstring& language : languages)
            if (!CheckProgramTexts(*program, language))
                return;
    }
    KMETHOD_END
}
