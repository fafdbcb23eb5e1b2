#ifndef KPROGRAM_VIEW_IDS_H
#define KPROGRAM_VIEW_IDS_H
#include "KRowIds.h"
#define IDD_PROGRAM_VIEW 213
#define IDD_PROGRAM_VIEW_UNINSTALL 224
// Only the install row has these.
#define IDC_PROGRAM_LANG_COMBO 1013
#define IDC_PROGRAM_CUSTOM 1014
#define IDC_PROGRAM_UPDATE 1015
// A name skins may style; neither template has the control.
#define IDC_PROGRAM_VERSION 1045
#endif
