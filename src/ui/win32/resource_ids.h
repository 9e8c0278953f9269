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

/* "REPLACEFILEDLG": the existing file's name, icons, sizes and dates beside the archived
   file's, and the six answers. */
#define IDC_REPLACE_NAME 101
#define IDC_REPLACE_OLD_ICON 102
#define IDC_REPLACE_NEW_ICON 103
#define IDC_REPLACE_OLD_SIZE 104
#define IDC_REPLACE_NEW_SIZE 105
#define IDC_REPLACE_OLD_DATE 106
#define IDC_REPLACE_NEW_DATE 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_TO_ALL 111
#define IDC_REPLACE_NO_TO_ALL 112
#define IDC_REPLACE_CANCEL 113

/* "RENAMEDLG" */
#define IDC_RENAME_CURRENT 101
#define IDC_RENAME_NEW 102

/* "LICENSEDLG": the text viewer takes the place of the edit control. */
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_PICTURE 102
