/* Resource and control numbers of the settings dialog, shared by the resource script and the
   code (plain macros, since the resource compiler reads this file too). */
#pragma once

#define PICTORN_IDD_SETTINGS 100
#define PICTORN_IDC_USE_BG 1001
#define PICTORN_IDC_BG_FILE 1002
#define PICTORN_IDC_BROWSE 1003
#define PICTORN_IDC_OK 1
#define PICTORN_IDC_CANCEL 2
