#ifndef KROW_IDS_H
#define KROW_IDS_H
// Ids that several templates share because shared code reads them: the separator a list host
// lays its rows out under, and the columns of the program rows.
#define IDC_LIST_SEPARATOR 1005
#define IDC_ROW_CHECK 1006
#define IDC_ROW_NAME 1007
#define IDC_ROW_ICON 1008
#define IDC_ROW_STATUS 1010
#define IDC_ROW_LANGUAGE 1012
#endif
