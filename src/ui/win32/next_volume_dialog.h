/* Control identifiers of the next-volume dialog "ASKNEXTVOL", shared by voksfx.rc and the
   dialog procedure. Plain preprocessor definitions, so that the resource compiler can read
   them. */
#pragma once

#define IDC_NEXT_VOLUME_NAME 101
#define IDC_NEXT_VOLUME_BROWSE 102
