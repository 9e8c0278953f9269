/* Control identifiers of the password dialog "GETPASSWORD1", shared by voksfx.rc and the
   dialog procedure. Plain preprocessor definitions, so that the resource compiler can read
   them. */
#pragma once

#define IDC_PASSWORD_EDIT 101
#define IDC_PASSWORD_FILE_NAME 102
