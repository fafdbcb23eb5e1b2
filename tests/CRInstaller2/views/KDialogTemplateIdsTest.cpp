// The ids the code names against the dialog templates linked into the program: a control added,
// dropped or renumbered on one side only fails here rather than as a missing window at run time.
#include "KAboutBoxIds.h"
#include "KAskDlgIds.h"
#include "KInstallSelectViewIds.h"
#include "KInstallingViewIds.h"
#include "KLangSelViewIds.h"
#include "KMainDlgIds.h"
#include "KProgCSuiteViewIds.h"
#include "KProgramListViewIds.h"
#include "KProgramStatusViewIds.h"
#include "KProgramTitleViewIds.h"
#include "KProgramViewIds.h"
#include "KTextViewIds.h"
#include "KDialogTemplate.h"
#include <gtest/gtest.h>
#include <set>
#include <windows.h>

namespace
{
// The control ids of a template linked into this program, without the unnamed (-1) and the stock
// OK/Cancel buttons; read through the toolkit's template reader.
std::set<int> TemplateControlIds(int templateId)
{
    std::set<int> ids;
    for (const KDialogItemTemplate& item :
         CKDialogTemplate::Load(::GetModuleHandleW(nullptr), templateId).items)
    {
        const int id = int(item.id);
        if (id != -1 && id != 0xFFFF && id != IDOK && id != IDCANCEL)
            ids.insert(id);
    }
    return ids;
}
} // namespace

TEST(DialogTemplateIds, EveryNamedControlIsInItsTemplateAndNoOther)
{
    // Names that skins may style but no template holds (the rich edit is made at run time) are
    // left out on purpose.
    const struct
    {
        int templateId;
        std::set<int> controls;
    } cases[] = {
        {IDD_ABOUT_BOX, {IDC_ABOUT_TEXT}},
        {IDD_TEXT_VIEW, {}},
        {IDD_LANG_SEL_VIEW, {IDC_LANG_SEL_LIST, IDC_LANG_SEL_PROMPT}},
        {IDD_PROGRAM_LIST_VIEW, {}},
        {IDD_PROGRAM_VIEW,
         {IDC_ROW_ICON, IDC_ROW_CHECK, IDC_ROW_NAME, IDC_ROW_STATUS, IDC_PROGRAM_UPDATE, IDC_ROW_LANGUAGE,
          IDC_PROGRAM_LANG_COMBO, IDC_PROGRAM_CUSTOM}},
        {IDD_PROGRAM_VIEW_UNINSTALL, {IDC_ROW_ICON, IDC_ROW_CHECK, IDC_ROW_NAME}},
        {IDD_PROG_CSUITE_VIEW, {IDC_ROW_ICON, IDC_ROW_CHECK, IDC_ROW_NAME}},
        {IDD_PROGRAM_STATUS_VIEW, {IDC_ROW_ICON, IDC_ROW_NAME, IDC_ROW_STATUS, IDC_PROGRAM_STATUS_PROGRESS}},
        {IDD_PROGRAM_TITLE_VIEW, {IDC_PROGRAM_TITLE_TEXT, IDC_PROGRAM_TITLE_STATUS, IDC_PROGRAM_TITLE_LANG}},
        {IDD_INSTALL_SELECT_VIEW, {IDC_INSTALL_SELECT_TITLE, IDC_LIST_SEPARATOR}},
        {IDD_UNINSTALL_SELECT_VIEW, {IDC_UNINSTALL_SELECT_TITLE, IDC_LIST_SEPARATOR}},
        {IDD_INSTALLING_VIEW,
         {IDC_INSTALLING_TITLE, IDC_INSTALLING_APP, IDC_INSTALLING_STATUS, IDC_LIST_SEPARATOR}},
        {IDD_ASK_DLG, {IDC_ASK_TEXT}},
        {IDD_MAIN_DLG,
         {IDC_MAIN_CMD1, IDC_MAIN_CMD2, IDC_MAIN_BACK, IDC_MAIN_STATUS, IDC_MAIN_DRIVE_LABEL,
          IDC_MAIN_DRIVE_LIST}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplateControlIds(c.templateId), c.controls) << "template " << c.templateId;
}
