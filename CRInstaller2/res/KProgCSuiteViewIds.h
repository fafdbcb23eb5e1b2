/*
 * Gives one view's dialog template its number, beside the shared row ids.
 */
#ifndef KPROG_CSUITE_VIEW_IDS_H
#define KPROG_CSUITE_VIEW_IDS_H
#include "KRowIds.h"
#define IDD_PROG_CSUITE_VIEW 226
#endif
