#ifndef KINSTALLING_VIEW_IDS_H
#define KINSTALLING_VIEW_IDS_H
#include "KRowIds.h"
#define IDD_INSTALLING_VIEW 215
#define IDC_INSTALLING_TITLE 1017
#define IDC_INSTALLING_APP 1009
#define IDC_INSTALLING_STATUS 1010
// A name skins may style; the template has no such control.
#define IDC_INSTALLING_LANG 1012
#endif
