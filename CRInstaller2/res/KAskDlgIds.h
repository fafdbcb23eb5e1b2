#ifndef KASK_DLG_IDS_H
#define KASK_DLG_IDS_H
// The yes/no prompts (the media player and .NET questions) share one template.
#define IDD_ASK_DLG 227
#define IDC_ASK_TEXT 1041
#endif
