// The plan on small configurations with installed versions faked: which boxes a click changes, the
// run list's order, conflicts and sizes. No wizard and no window.
#include "KFormat.h"
#include "KInstallPlan.h"
#include "KLanguageCodes.h"
#include "KWizardMedia.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

using ktest::Prog;

namespace
{
// A program: depend-on and bundle ids, space separated, and anything more of its description.
struct Spec
{
    std::wstring id;
    std::wstring dependOn;
    std::wstring bundle;
    std::wstring extra = L""; // more children of "dependencies"
    std::wstring attrs = L""; // more attributes of "program"
};

std::wstring Join(const std::vector<std::wstring>& ids)
{
    std::wstring out;
    for (const auto& id : ids)
        out += (out.empty() ? L"" : L" ") + id;
    return out;
}

std::vector<std::wstring> Split(const std::wstring& text)
{
    std::vector<std::wstring> out;
    size_t at = 0;
    while (at < text.size())
    {
        // A run of spaces gives no empty ids. For "C L" the first end is 1, giving "C"; the next
        // search finds nothing, so the end is the size, 3, giving "L", and the loop stops with the
        // position at 4.
        const size_t end = std::min(text.find(L' ', at), text.size());
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

Prog MakeProg(const Spec& spec, int number, bool uninstall)
{
    Prog p{spec.id, spec.attrs, L"path=\"none.exe\" type=\"exe\" installed-size=\"1000\""};
    // An uninstall shows only programs the installer can find; nothing is installed under this code.
    // (Install mode goes without: asking the installer about it costs time.)
    if (uninstall)
        p.versionAttrs = KFormat(L"upgrade-code=\"{7A1C0000-0000-4000-8000-%012d}\"", number);
    // Depend-on ids come before bundle ids, with the extra children last. The order counts: the
    // run list and the list of missing programs both follow it.
    std::wstring body;
    for (const auto& id : Split(spec.dependOn))
        body += L"<depend-on id=\"" + id + L"\"/>";
    for (const auto& id : Split(spec.bundle))
        body += L"<bundle id=\"" + id + L"\"/>";
    body += spec.extra;
    // A program without dependencies gets no such element at all, not an empty one.
    if (!body.empty())
        p.body = L"<dependencies>" + body + L"</dependencies>";
    return p;
}

// The rows of a configuration and a plan over them, with what is installed told by the test.
class PlanMedia
{
public:
    PlanMedia(const std::vector<Prog>& programs, bool uninstall) : m_uninstall(uninstall)
    {
        SetCurrentLanguageId(2057);
        const std::wstring xml = ktest::SetupConfigXml(programs);
        config.LoadBaseConfig(xml);
        config.AddProgramConfigs(xml, Media, true, L"");
        rows = std::make_unique<CProgramSelection>(config, uninstall, L"en-uk");
        // Boxes start cleared whatever the programs' default attributes say, so a case has checked
        // just what it names.
        for (size_t i = 0; i < rows->GetCount(); ++i)
            rows->GetRow(int(i))->SetChecked(false);
    }

    static std::vector<Prog> Programs(const std::vector<Spec>& specs, bool uninstall = false)
    {
        std::vector<Prog> programs;
        // Numbers start at 1 and differ per program, so in uninstall mode no two programs share an
        // upgrade code.
        for (size_t i = 0; i < specs.size(); ++i)
            programs.push_back(MakeProg(specs[i], int(i + 1), uninstall));
        return programs;
    }

    // Each call makes a new plan over the same rows. The checked state lives in the rows, so it
    // carries over from one plan to the next. The callbacks point back to this object, which must
    // outlive the plan, and they read its maps when called, so later changes to them are seen.
    CInstallPlan Plan()
    {
        CInstallPlan::Settings settings;
        settings.uninstall = m_uninstall;
        settings.language = L"en-uk";
        settings.architecture = L"x64";
        // An empty version stands for a program that is not installed.
        settings.installed.version = [this](const CKProgramConfig& program) {
            auto at = installed.find(program.GetProgramID());
            return at == installed.end() ? std::wstring() : at->second;
        };
        settings.installed.hasProducts = [this](const CKProgramConfig& program) {
            return products.count(program.GetProgramID()) > 0;
        };
        // The drive is recorded as well as answered, so a test can see which one the plan passed
        // on.
        settings.freeSpace = [this](wchar_t drive) {
            askedDrives.push_back(drive);
            return freeSpace;
        };
        return CInstallPlan(rows.get(), std::move(settings));
    }

    // An unknown id is reported as a failure but does not stop the test; the null pointer is
    // returned, and callers that may get one check it.
    CProgramRow* Row(const std::wstring& id) const
    {
        CProgramRow* row = rows->GetRow(rows->FindRow(id));
        if (!row)
            ADD_FAILURE() << "no row " << KWideToUtf8(id);
        return row;
    }
    void Check(const std::wstring& ids)
    {
        for (const auto& id : Split(ids))
            if (CProgramRow* row = Row(id))
                row->SetChecked(true);
    }
    // Ids come in row order, not in the order the boxes were checked, so expected texts are
    // written in list order.
    std::wstring Checked() const
    {
        std::vector<std::wstring> ids;
        for (size_t i = 0; i < rows->GetCount(); ++i)
            if (rows->GetRow(int(i))->IsChecked())
                ids.push_back(rows->GetRow(int(i))->GetProgramID());
        return Join(ids);
    }
    std::wstring Ids(const std::vector<int>& indices) const
    {
        std::vector<std::wstring> ids;
        // An index without a row shows as "?", so a wrong index fails the comparison visibly.
        for (int index : indices)
            ids.push_back(rows->GetRow(index) ? rows->GetRow(index)->GetProgramID() : L"?");
        return Join(ids);
    }

    CKInstallConfig config;
    // Built from the configuration and declared after it, so the rows are destroyed first.
    std::unique_ptr<CProgramSelection> rows;
    std::map<std::wstring, std::wstring> installed; // id -> version; the setups are version 1.0
    std::set<std::wstring> products;                // ids an uninstall finds
    uint64_t freeSpace = 0;
    std::vector<wchar_t> askedDrives;

private:
    bool m_uninstall;
};
} // namespace

// In the first case A needs B, B needs C, and A bundles D. The walk goes down the depend-on chain
// before it adds A, and takes the bundle afterwards, giving C B A D. In the cycle, X leads to Y,
// which leads back to X, already being visited; so Y is added, then X, and Z's bundle of X adds
// nothing more.
TEST(CInstallPlan, RunListOrder)
{
    struct Case
    {
        const char* what;
        bool uninstall;
        std::vector<Spec> programs;
        // The order of the ids here has no effect, since they only set boxes: "C A" runs as A C.
        std::wstring checked;
        // Compared with version 1.0 of the setups. The same version leaves the program out but
        // still follows its dependencies, a newer one also stops the walk there, and an older one
        // is upgraded.
        std::map<std::wstring, std::wstring> installed;
        // Only uninstall cases fill this. With A, C and D checked and products for A, B and C, D
        // drops out for want of a product and B because it is not checked; the rest runs in
        // reverse, C A.
        std::set<std::wstring> products;
        std::wstring expected;
        // Pairs of the program that asks and the id not found, in the order the walk meets them. A
        // names Gone twice but is noted once; B, walked next, notes its own Gone, and A's bundled
        // Lost comes last.
        std::vector<CInstallPlan::Missing> missing;
    } cases[] = {
        {"depend-on before, bundle after, unchecked dependencies included",
         false,
         {{L"A", L"B", L"D"}, {L"B", L"C", L""}, {L"C", L"", L""}, {L"D", L"", L""}},
         L"A",
         {},
         {},
         L"C B A D",
         {}},
        {"list order decides between unrelated programs",
         false,
         {{L"A", L"", L""}, {L"B", L"", L""}, {L"C", L"", L""}},
         L"C A",
         {},
         {},
         L"A C",
         {}},
        {"a cycle runs each program once",
         false,
         {{L"X", L"Y", L""}, {L"Y", L"X", L""}, {L"Z", L"", L"X"}},
         L"X Z",
         {},
         {},
         L"Y X Z",
         {}},
        {"a program already installed is left out, its dependencies are not",
         false,
         {{L"A", L"B", L""}, {L"B", L"C", L""}, {L"C", L"", L""}},
         L"A B",
         {{L"B", L"1.0"}},
         {},
         L"C A",
         {}},
        {"a newer installed version stops the walk below it",
         false,
         {{L"A", L"B", L""}, {L"B", L"C", L""}, {L"C", L"", L""}},
         L"A",
         {{L"B", L"2.0"}},
         {},
         L"A",
         {}},
        {"an older installed version is upgraded",
         false,
         {{L"A", L"", L""}},
         L"A",
         {{L"A", L"0.9"}},
         {},
         L"A",
         {}},
        {"checked but installed: nothing to do",
         false,
         {{L"A", L"", L""}},
         L"A",
         {{L"A", L"1.0"}},
         {},
         L"",
         {}},
        {"dependencies filtered by language and architecture",
         false,
         {{L"A", L"", L"",
           L"<depend-on id=\"B\" arch=\"x86\"/><depend-on id=\"C\" lang=\"fr-fr\"/>"
           L"<depend-on id=\"D\" arch=\"X64\" lang=\"EN-UK\"/>"},
          {L"B", L"", L""},
          {L"C", L"", L""},
          {L"D", L"", L""}},
         L"A",
         {},
         {},
         L"D A",
         {}},
        {"missing dependencies noted once per pair",
         false,
         {{L"A", L"Gone B Gone", L"Lost"}, {L"B", L"Gone", L""}},
         L"A",
         {},
         {},
         L"B A",
         {{L"A", L"Gone"}, {L"B", L"Gone"}, {L"A", L"Lost"}}},
        {"uninstall: reversed, only checked programs with products, dependencies not followed",
         true,
         {{L"A", L"B", L""}, {L"B", L"", L""}, {L"C", L"", L""}, {L"D", L"", L""}},
         L"A C D",
         {},
         {L"A", L"B", L"C"},
         L"C A",
         {}},
        {"uninstall: the launcher last",
         true,
         {{L"A", L"", L""}, {L"cr-launcher", L"", L""}, {L"B", L"", L""}},
         L"A cr-launcher B",
         {},
         {L"A", L"cr-launcher", L"B"},
         L"B A cr-launcher",
         {}},
        {"install: the launcher keeps its place",
         false,
         {{L"A", L"", L""}, {L"cr-launcher", L"", L""}, {L"B", L"", L""}},
         L"A cr-launcher B",
         {},
         {},
         L"A cr-launcher B",
         {}},
    };
    for (const Case& c : cases)
    {
        // Each case has its own rows, so no checked box is left over from the one before.
        PlanMedia media(PlanMedia::Programs(c.programs, c.uninstall), c.uninstall);
        media.installed = c.installed;
        media.products = c.products;
        media.Check(c.checked);
        CInstallPlan plan = media.Plan();
        EXPECT_EQ(media.Ids(plan.BuildRunList()), c.expected) << c.what;
        EXPECT_EQ(plan.GetMissing(), c.missing) << c.what;
        // A second build starts afresh.
        EXPECT_EQ(media.Ids(plan.BuildRunList()), c.expected) << c.what;
        // The list of missing programs must be emptied by each build too, or the pairs would stand
        // here twice.
        EXPECT_EQ(plan.GetMissing(), c.missing) << c.what;
    }
}

// The cases cover both directions of a click: checking goes down through everything a program
// needs or bundles, while unchecking goes up one step to those that need it.
TEST(CInstallPlan, ClickingFollowsDependencies)
{
    // A needs B (which needs C) and bundles D; E depends on C and is always installed; G needs H;
    // L is locked.
    const std::vector<Spec> specs = {
        {L"A", L"B", L"D"},
        {L"B", L"C L", L""},
        {L"C", L"", L""},
        {L"D", L"Gone", L""},
        {L"E", L"C", L"", L"", L"default=\"always\""},
        {L"G", L"H", L""},
        {L"H", L"", L""},
        {L"L", L"", L""},
        {L"N", L"", L""},
    };
    struct Case
    {
        const char* what;
        bool uninstall;
        // The boxes checked before the plan acts, which may already include the clicked one.
        std::wstring before;
        std::map<std::wstring, std::wstring> installed;
        std::wstring click;
        bool checked;
        // Checking A brings in B, then C and L through B, and the bundled D, whose unknown Gone is
        // passed over. Unchecking C takes B with it, as B names C directly. A stays, since it
        // needs C only through B, and E stays because an always program cannot be unchecked in
        // install mode.
        std::wstring after;
    } cases[] = {
        {"checking walks depend-on and bundle chains", false, L"A", {}, L"A", true, L"A B C D L"},
        {"a same or newer installed dependency stays unchecked, its own are walked",
         false,
         L"A",
         {{L"B", L"1.0"}},
         L"A",
         true,
         L"A C D L"},
        {"an older installed dependency is checked", false, L"G", {{L"H", L"0.5"}}, L"G", true, L"G H"},
        {"a newer installed dependency is unchecked", false, L"G H", {{L"H", L"3.0"}}, L"G", true, L"G"},
        {"unchecking reaches direct dependants only", false, L"A B C D E", {}, L"C", false, L"A D E"},
        {"unchecking a bundled program leaves its bundler", false, L"A D", {}, L"D", false, L"A"},
        {"an always program stays checked in install mode", false, L"C E", {}, L"C", false, L"E"},
        {"and is unchecked in uninstall mode", true, L"C E", {}, L"C", false, L""},
        {"nothing else changes", false, L"N", {}, L"N", true, L"N"},
    };
    for (const Case& c : cases)
    {
        PlanMedia media(PlanMedia::Programs(specs, c.uninstall), c.uninstall);
        media.installed = c.installed;
        media.Check(c.before);
        // The box itself changes by the click, before the plan follows it.
        if (CProgramRow* row = media.Row(c.click))
        {
            row->SetChecked(c.checked);
            // The plan is a temporary: what it changes is kept in the rows, where the check below
            // reads it.
            media.Plan().SelectDependencies(row->GetConfig(), c.checked);
        }
        EXPECT_EQ(media.Checked(), c.after) << c.what;
    }

    // A row the user may not change is neither checked nor walked through.
    PlanMedia media(PlanMedia::Programs(specs), false);
    media.Row(L"L")->SetProgramIconsAndCheckboxes(true);
    media.Row(L"C")->SetProgramIconsAndCheckboxes(true);
    media.Check(L"B");
    // B needs C and L, which are both locked now, so only B itself stays checked.
    media.Plan().SelectDependencies(media.Row(L"B")->GetConfig(), true);
    EXPECT_EQ(media.Checked(), L"B");
    // Without a program the call must change nothing.
    media.Plan().SelectDependencies(nullptr, true);
    EXPECT_EQ(media.Checked(), L"B");
}

TEST(CInstallPlan, ConflictRanges)
{
    struct Case
    {
        const wchar_t *installed, *min, *max;
        bool conflict;
    } cases[] = {
        {L"", L"1.0", L"2.0", false},   {L"0.9", L"1.0", L"2.0", false}, {L"1.0", L"1.0", L"2.0", true},
        {L"1.5", L"1.0", L"2.0", true}, {L"2.0", L"1.0", L"2.0", false}, {L"0.1", L"", L"2.0", true},
        {L"2.0", L"", L"2.0", false},   {L"9.9", L"1.0", L"", true},     {L"0.9", L"1.0", L"", false},
        {L"0.1", L"", L"", true},       {L"", L"", L"", false},
    };
    for (const Case& c : cases)
    {
        std::wstring bounds;
        // An empty bound leaves its attribute out, so the cases test a missing bound and not an
        // empty value.
        if (*c.min)
            bounds += L" min-version=\"" + std::wstring(c.min) + L"\"";
        if (*c.max)
            bounds += L" max-version=\"" + std::wstring(c.max) + L"\"";
        std::vector<Prog> programs =
            PlanMedia::Programs({{L"P", L"", L""}, {L"Q", L"", L""}, {L"R", L"", L""}});
        // The unknown program stands first, so the search has to pass over it and still reach Q.
        programs[0].body =
            L"<conflicts><conflict id=\"Gone\"/><conflict id=\"Q\"" + bounds + L"/></conflicts>";
        PlanMedia media(programs, false);
        if (*c.installed)
            media.installed[L"Q"] = c.installed;
        // Q is left unchecked: the conflict is with what is installed, not with what is about to
        // run.
        media.Check(L"R P");
        CInstallPlan plan = media.Plan();
        const std::vector<int> runList = plan.BuildRunList();
        const auto conflict = plan.FindConflict(runList);
        const std::string what =
            KWideToUtf8(std::wstring(c.installed) + L" in [" + c.min + L", " + c.max + L")");
        // An ASSERT, so the first case with the wrong answer ends the test.
        ASSERT_EQ(conflict.has_value(), c.conflict) << what;
        if (conflict)
        {
            // Both members are row indices: the first is the program in the run list that declares
            // the conflict, the second the installed one it names.
            EXPECT_EQ(media.Ids({conflict->program}), L"P") << what;
            EXPECT_EQ(media.Ids({conflict->other}), L"Q") << what;
        }
        // Only the programs about to run count.
        EXPECT_FALSE(plan.FindConflict({media.rows->FindRow(L"R")}).has_value()) << what;
    }
}

TEST(CInstallPlan, SizeAndFreeSpace)
{
    std::vector<Prog> programs = PlanMedia::Programs({{L"A", L"", L""}, {L"B", L"", L""}, {L"C", L"", L""}});
    // Cut to 32 bits this size would become 705032704, so a narrow sum anywhere on the way shows
    // up below.
    programs[0].setup = L"path=\"none.exe\" type=\"exe\" installed-size=\"5000000000\""; // beyond 32 bits
    programs[2].setup = L"path=\"none.exe\" type=\"exe\"";                               // no size: 0
    PlanMedia media(programs, false);
    EXPECT_EQ(media.Plan().GetInstSize(), 0u);
    media.Check(L"A B C");
    // 5000000000 for A, 1000 for B and nothing for C.
    EXPECT_EQ(media.Plan().GetInstSize(), 5000001000u);
    media.Row(L"A")->SetChecked(false);
    EXPECT_EQ(media.Plan().GetInstSize(), 1000u);

    // The low 32 bits of this value are all zero, so a narrowed result would come back as 0.
    media.freeSpace = uint64_t(7) << 33;
    EXPECT_EQ(media.Plan().GetFreeDiskSpace(L'D'), uint64_t(7) << 33);
    // Drive 0 is handed to the query unchanged, as the recorded list confirms.
    EXPECT_EQ(media.Plan().GetFreeDiskSpace(0), uint64_t(7) << 33);
    // Exactly two entries: the size questions above asked for no drive.
    EXPECT_EQ(media.askedDrives, (std::vector<wchar_t>{L'D', 0}));

    // Without rows nothing is checked and nothing runs.
    CInstallPlan empty(nullptr, CInstallPlan::Settings());
    EXPECT_EQ(empty.GetInstSize(), 0u);
    EXPECT_TRUE(empty.BuildRunList().empty());
    // With no launcher to find, the answer is -1 and not a row index.
    EXPECT_EQ(empty.FindLauncher(), -1);
}
