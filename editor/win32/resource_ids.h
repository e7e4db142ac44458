/* Numbers of the Windows front end's resources, controls and menu items, shared by the resource
   script, the windows and the session driver that finds controls by these numbers. Plain
   #defines only: the resource compiler reads this file too. */
#pragma once

#define IDI_QUILLET 1

/* The ten character pictures, in roster order: entry r is IDB_CHARA01 + r - 1. */
#define IDB_CHARA01 101

#define IDR_ACCELERATORS 201

#define IDD_PICKER 300

/* Form1's controls: Command<n> is IDC_COMMAND_BASE + n. */
#define IDC_COMMAND_BASE 1000
#define IDC_Command1 1001
#define IDC_Command12 1012
#define IDC_Command13 1013
#define IDC_Command14 1014
#define IDC_Command15 1015
#define IDC_Command16 1016
#define IDC_Command17 1017
#define IDC_Text1 1100

/* A picker dialog's two controls. */
#define IDC_Combo1 2001
#define IDC_PickerCommand1 2002

/* Menu items of Form1. The event-picture item that opens Form<f> is IDM_EVENT_BASE + f. */
#define IDM_mnu_open 3001
#define IDM_mnu_save 3002
#define IDM_mnu_exit 3003
#define IDM_mnu_insto_type0 3010
#define IDM_mnu_insto_type1 3011
#define IDM_mnu_maegaki 3020
#define IDM_mnu_taitlecall 3021
#define IDM_mnu_honpen 3022
#define IDM_mnu_atogaki 3023
#define IDM_mnu_demo 3030
#define IDM_EVENT_BASE 3040
