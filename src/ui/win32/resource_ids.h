/* Resource identifiers of the Windows stub, shared by voksfx.rc and the code. Plain
   preprocessor definitions, so that the resource compiler can read them. The start dialog's
   control IDs are the ones its handlers use (ui/dialog_host.h). */
#pragma once

#define IDI_PROGRAM 100
#define IDB_SIDE_PICTURE 101

#define IDC_DESTINATION 101
#define IDC_BROWSE 102
#define IDC_LOG 103
#define IDC_PROGRESS 104
#define IDC_SIDE_PICTURE 105
#define IDC_NONE (-1)
