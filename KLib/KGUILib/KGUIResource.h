#pragma once
// Ids of the toolkit's own dialog templates and their controls.
#define IDD_KMESSAGEBOX 217
#define IDD_KWAITDIALOG 218
#define IDC_KMSG_PICTURE 1022
#define IDC_KMSG_TEXT 1023
#define IDC_KMSG_BUTTON_C 1024
#define IDC_KMSG_BUTTON_B 1025
#define IDC_KMSG_BUTTON_A 1026
#define IDC_KWAIT_MESSAGE 1028
#define IDC_KWAIT_ANIMATION 1029
