#ifndef KTEXT_VIEW_IDS_H
#define KTEXT_VIEW_IDS_H
#define IDD_TEXT_VIEW 209
// The rich edit is created at run time, not by the template.
#define IDC_TEXT_VIEW_TEXT 1050
#endif
