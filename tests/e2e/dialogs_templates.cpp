// The stub's dialog templates as data, and the check of a live dialog against them: every
// control's ID, class, text, the style bits that carry meaning, and its rectangle converted back
// to dialog units. The conversion uses the base units that MapDialogRect gives for a dialog of
// the same font in this process (the live dialog belongs to another process, where MapDialogRect
// does not reach). Rounding makes positions and sizes differ by up to one dialog unit.
#include <windows.h>
// After windows.h: it needs its types.
#include <commctrl.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned NO_HEIGHT = 1; // a combo box's template height is its drop-down list's
constexpr unsigned NO_SIZE = 2;   // image statics take the size of their icon or bitmap
constexpr unsigned BORDER = 4;    // WS_BORDER, or the client edge the dialog manager gives edits
constexpr unsigned DEFAULT = 8;   // the dialog's default button
// An etched line gets a static edge around the template's rectangle: compare its client area.
constexpr unsigned CLIENT_SIZE = 16;

struct Control {
  int Id;            // -1: the template's "no ID" (65535 as a dialog control ID)
  const char* Class; // the live window class
  const char* Text;  // nullptr: filled at run time, not compared
  int X, Y, Width, Height;
  DWORD StyleMask, Style; // the bits of GWL_STYLE that must hold these values
  unsigned Flags;
};

struct Template {
  const char* Name;
  const char* Caption;
  bool Centred;
  bool MinimizeBox;
  int X, Y, Width, Height;
  const Control* Controls;
  size_t Count;
};

constexpr DWORD BUTTON_TYPE = BS_TYPEMASK;
constexpr DWORD STATIC_TYPE = SS_TYPEMASK;

constexpr Control START[] = {
    {105, "Static", nullptr, 6, 9, 61, 186, STATIC_TYPE | SS_REALSIZEIMAGE,
     SS_BITMAP | SS_REALSIZEIMAGE, NO_SIZE},
    {-1, "Static", "&Destination folder", 75, 147, 84, 8, STATIC_TYPE, SS_LEFT, 0},
    // WS_VSCROLL is left out of the style checks: the system takes it off while the scroll bar
    // is hidden.
    {101, "ComboBox", nullptr, 75, 157, 196, 24, CBS_DROPDOWNLIST | CBS_AUTOHSCROLL,
     CBS_DROPDOWN | CBS_AUTOHSCROLL, NO_HEIGHT},
    {102, "Button", "Bro&wse...", 278, 156, 60, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
    // The message log: a rich-edit control in the template's place, with its ID.
    {103, "RichEdit", nullptr, 75, 9, 264, 131, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, BORDER},
    {-1, "Static", "Installation progress", 75, 175, 84, 8, STATIC_TYPE, SS_LEFT, 0},
    // The progress bar takes WS_BORDER off and draws its own frame.
    {104, "msctls_progress32", nullptr, 75, 185, 264, 10, PBS_SMOOTH, PBS_SMOOTH, 0},
    {-1, "Static", nullptr, 0, 201, 349, 1, STATIC_TYPE, SS_ETCHEDHORZ, CLIENT_SIZE},
    {1, "Button", "Install", 211, 207, 60, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, DEFAULT},
    {2, "Button", "Cancel", 278, 207, 60, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
};

constexpr Control LICENSE[] = {
    {102, "Static", nullptr, 6, 9, 61, 186, STATIC_TYPE | SS_REALSIZEIMAGE,
     SS_BITMAP | SS_REALSIZEIMAGE, NO_SIZE},
    {101, "Edit", nullptr, 75, 9, 264, 186, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0},
    {-1, "Static", nullptr, 0, 201, 349, 1, STATIC_TYPE, SS_ETCHEDHORZ, CLIENT_SIZE},
    {1, "Button", "Accept", 211, 207, 60, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, DEFAULT},
    {2, "Button", "Decline", 278, 207, 60, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
};

constexpr Control PASSWORD[] = {
    {-1, "Static", "&Enter password for the encrypted file:", 6, 8, 170, 8, STATIC_TYPE, SS_LEFT,
     0},
    {102, "Static", nullptr, 6, 16, 170, 8, STATIC_TYPE | SS_PATHELLIPSIS,
     SS_LEFT | SS_PATHELLIPSIS, 0},
    {101, "Edit", nullptr, 6, 26, 170, 12, ES_PASSWORD | ES_AUTOHSCROLL,
     ES_PASSWORD | ES_AUTOHSCROLL, BORDER},
    {1, "Button", "OK", 36, 48, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, DEFAULT},
    {2, "Button", "Cancel", 96, 48, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
};

constexpr Control NEXT_VOLUME[] = {
    {-1, "Button", nullptr, 6, 4, 182, 107, BUTTON_TYPE, BS_GROUPBOX, 0},
    {-1, "Static", "You need to have the following volume to continue extraction:", 13, 16, 168, 16,
     STATIC_TYPE, SS_LEFT, 0},
    {102, "Button", "&Browse...", 131, 36, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
    {101, "Edit", nullptr, 13, 53, 168, 12, ES_AUTOHSCROLL | ES_PASSWORD | ES_READONLY,
     ES_AUTOHSCROLL, BORDER},
    {-1, "Static",
     "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break "
     "extraction",
     13, 82, 168, 24, STATIC_TYPE, SS_LEFT, 0},
    {1, "Button", "OK", 42, 119, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, DEFAULT},
    {2, "Button", "Cancel", 102, 119, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
};

constexpr Control REPLACE[] = {
    {-1, "Button", nullptr, 2, -1, 164, 111, BUTTON_TYPE, BS_GROUPBOX, 0},
    {-1, "Static", "The following file already exists", 9, 8, 149, 8, STATIC_TYPE, SS_CENTER, 0},
    {101, "Static", nullptr, 9, 18, 149, 8, STATIC_TYPE | SS_PATHELLIPSIS,
     SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS, 0},
    {-1, "Static", "Would you like to replace the existing file", 9, 33, 149, 8, STATIC_TYPE,
     SS_LEFT, 0},
    {102, "Static", nullptr, 10, 46, 18, 20, STATIC_TYPE, SS_ICON, NO_SIZE},
    {104, "Static", nullptr, 37, 47, 121, 8, STATIC_TYPE, SS_LEFT, 0},
    {106, "Static", nullptr, 37, 57, 121, 8, STATIC_TYPE, SS_LEFT, 0},
    {-1, "Static", "with this one ?", 9, 71, 149, 8, STATIC_TYPE, SS_LEFT, 0},
    {103, "Static", nullptr, 10, 84, 18, 20, STATIC_TYPE, SS_ICON, NO_SIZE},
    {105, "Static", nullptr, 37, 85, 121, 8, STATIC_TYPE, SS_LEFT, 0},
    {107, "Static", nullptr, 37, 95, 121, 8, STATIC_TYPE, SS_LEFT, 0},
    {108, "Button", "&Yes", 9, 115, 50, 13, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, DEFAULT},
    {111, "Button", "Yes to &All", 59, 115, 50, 13, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
    {110, "Button", "&Rename", 109, 115, 50, 13, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
    {109, "Button", "&No", 9, 128, 50, 13, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
    {112, "Button", "No to A&ll", 59, 128, 50, 13, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
    {113, "Button", "&Cancel", 109, 128, 50, 13, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
};

constexpr Control RENAME[] = {
    {-1, "Button", nullptr, 3, 2, 153, 67, BUTTON_TYPE, BS_GROUPBOX, 0},
    {-1, "Static", "Rename file", 6, 11, 145, 8, STATIC_TYPE, SS_LEFT, 0},
    {101, "Edit", nullptr, 6, 22, 145, 12, ES_READONLY | ES_AUTOHSCROLL,
     ES_READONLY | ES_AUTOHSCROLL, BORDER},
    {-1, "Static", "to", 6, 38, 145, 8, STATIC_TYPE, SS_LEFT, 0},
    {102, "Edit", nullptr, 6, 49, 145, 12, ES_READONLY | ES_AUTOHSCROLL, ES_AUTOHSCROLL, BORDER},
    {1, "Button", "OK", 22, 74, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, DEFAULT},
    {2, "Button", "Cancel", 83, 74, 50, 14, BUTTON_TYPE & ~1u, BS_PUSHBUTTON, 0},
};

#define TEMPLATE_ROWS(Rows) Rows, sizeof Rows / sizeof Rows[0]
constexpr Template TEMPLATES[] = {
    {"STARTDLG", "Vexlor self-extracting archive", true, true, 0, 0, 347, 224,
     TEMPLATE_ROWS(START)},
    {"LICENSEDLG", "License", true, true, 27, 47, 347, 224, TEMPLATE_ROWS(LICENSE)},
    {"GETPASSWORD1", "Enter password", true, false, 38, 46, 183, 67, TEMPLATE_ROWS(PASSWORD)},
    {"ASKNEXTVOL", "Next volume is required", false, false, 59, 75, 194, 139,
     TEMPLATE_ROWS(NEXT_VOLUME)},
    {"REPLACEFILEDLG", "Confirm file replace", false, false, 52, 42, 168, 145,
     TEMPLATE_ROWS(REPLACE)},
    {"RENAMEDLG", "Rename", false, false, 96, 82, 158, 93, TEMPLATE_ROWS(RENAME)},
};
#undef TEMPLATE_ROWS

// The pixels of 4 horizontal and 8 vertical dialog units for "MS Sans Serif" 8 point, from a
// hidden dialog of that font made here.
struct BaseUnits {
  int X = 0, Y = 0;
};

INT_PTR CALLBACK ProbeProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

BaseUnits MeasureBaseUnits() {
  alignas(4) unsigned char Buffer[256] = {};
  auto* Dialog = reinterpret_cast<DLGTEMPLATE*>(Buffer);
  Dialog->style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
  Dialog->cx = 100;
  Dialog->cy = 100;
  auto* Words = reinterpret_cast<WORD*>(Dialog + 1);
  *Words++ = 0; // no menu
  *Words++ = 0; // the dialog class
  *Words++ = 0; // no caption
  *Words++ = 8; // point size, then the face name
  for (const char* Face = "MS Sans Serif";; Face++) {
    *Words++ = WORD(*Face);
    if (*Face == '\0') break;
  }
  BaseUnits Units;
  HWND Probe = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), Dialog, nullptr, ProbeProc, 0);
  if (Probe == nullptr) return Units;
  RECT Box{0, 0, 4, 8};
  if (MapDialogRect(Probe, &Box)) Units = {Box.right, Box.bottom};
  DestroyWindow(Probe);
  return Units;
}

int ToUnitsX(int Pixels, const BaseUnits& Units) {
  return MulDiv(Pixels, 4, Units.X);
}
int ToUnitsY(int Pixels, const BaseUnits& Units) {
  return MulDiv(Pixels, 8, Units.Y);
}

bool Near(int Live, int Wanted) {
  return Live - Wanted <= 1 && Wanted - Live <= 1;
}

struct LiveControl {
  HWND Window;
  int Id;
  char Class[64];
  RECT Units;  // left, top, right = width, bottom = height, in dialog units
  RECT Pixels; // the same in pixels
  RECT Client;
  bool Used;
};

void ReadText(HWND Window, char* Text, size_t Size) {
  DWORD_PTR Got = 0;
  if (!SendMessageTimeoutA(Window, WM_GETTEXT, Size, reinterpret_cast<LPARAM>(Text),
                           SMTO_ABORTIFHUNG, 5000, &Got))
    Got = 0;
  Text[Got < Size ? Got : Size - 1] = '\0';
}

int Distance(const LiveControl& Live, const Control& Row) {
  return abs(int(Live.Units.left) - Row.X) + abs(int(Live.Units.top) - Row.Y);
}

} // namespace

// Prints one line per difference between the live dialog and the template NAME, and one "ok"
// line per control that matches; returns the number of differences (-1: no such template).
int CompareWithTemplate(HWND Dialog, const char* Name) {
  const Template* Wanted = nullptr;
  for (const Template& T : TEMPLATES)
    if (std::strcmp(T.Name, Name) == 0) Wanted = &T;
  if (Wanted == nullptr) return -1;
  const BaseUnits Units = MeasureBaseUnits();
  if (Units.X == 0 || Units.Y == 0) {
    std::printf("%s: cannot measure the dialog base units\n", Name);
    return 1;
  }
  std::printf("%s: 4 x 8 dialog units are %d x %d pixels\n", Name, Units.X, Units.Y);
  int Differences = 0;
  auto Differ = [&](const char* Format, auto... Args) {
    std::printf("DIFF %s: ", Name);
    std::printf(Format, Args...);
    std::printf("\n");
    Differences++;
  };

  char Caption[256];
  GetWindowTextA(Dialog, Caption, sizeof Caption);
  if (std::strcmp(Caption, Wanted->Caption) != 0)
    Differ("caption \"%s\", expected \"%s\"", Caption, Wanted->Caption);
  const LONG Style = GetWindowLongA(Dialog, GWL_STYLE);
  const LONG WantedStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                           (Wanted->MinimizeBox ? WS_MINIMIZEBOX : 0);
  if ((Style & WantedStyle) != WantedStyle)
    Differ("style %08lx lacks %08lx", Style, WantedStyle & ~Style);
  if (!Wanted->MinimizeBox && (Style & WS_MINIMIZEBOX) != 0) Differ("has a minimize box");

  RECT Client;
  GetClientRect(Dialog, &Client);
  const int Width = ToUnitsX(Client.right, Units), Height = ToUnitsY(Client.bottom, Units);
  if (!Near(Width, Wanted->Width) || !Near(Height, Wanted->Height))
    Differ("size %d x %d, expected %d x %d", Width, Height, Wanted->Width, Wanted->Height);

  // Where the dialog stands: centred on the work area, or at its offset from its owner's client
  // area.
  RECT Frame;
  GetWindowRect(Dialog, &Frame);
  if (Wanted->Centred) {
    RECT Work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
    const int Dx = (Frame.left + Frame.right) - (Work.left + Work.right);
    const int Dy = (Frame.top + Frame.bottom) - (Work.top + Work.bottom);
    if (abs(Dx) > 4 || abs(Dy) > 4)
      Differ("not centred: frame %ld,%ld-%ld,%ld in the work area %ld,%ld-%ld,%ld", Frame.left,
             Frame.top, Frame.right, Frame.bottom, Work.left, Work.top, Work.right, Work.bottom);
  } else if (HWND Owner = GetWindow(Dialog, GW_OWNER)) {
    // The template places the client area, not the frame.
    POINT Origin{0, 0}, ClientOrigin{0, 0};
    ClientToScreen(Owner, &Origin);
    ClientToScreen(Dialog, &ClientOrigin);
    const int X = ToUnitsX(ClientOrigin.x - Origin.x, Units),
              Y = ToUnitsY(ClientOrigin.y - Origin.y, Units);
    if (!Near(X, Wanted->X) || !Near(Y, Wanted->Y))
      Differ("placed at %d, %d from its owner, expected %d, %d", X, Y, Wanted->X, Wanted->Y);
  }

  // The live controls: direct children only (not the edit inside the combo box).
  LiveControl Live[64];
  size_t Count = 0;
  for (HWND Child = GetWindow(Dialog, GW_CHILD); Child != nullptr && Count < 64;
       Child = GetWindow(Child, GW_HWNDNEXT)) {
    LiveControl& C = Live[Count++];
    C.Window = Child;
    C.Id = GetDlgCtrlID(Child) & 0xFFFF;
    GetClassNameA(Child, C.Class, sizeof C.Class);
    RECT Box;
    GetWindowRect(Child, &Box);
    MapWindowPoints(nullptr, Dialog, reinterpret_cast<POINT*>(&Box), 2);
    C.Pixels = {Box.left, Box.top, Box.right - Box.left, Box.bottom - Box.top};
    C.Client = {0, 0, 0, 0};
    GetClientRect(Child, &C.Client);
    C.Units = {ToUnitsX(Box.left, Units), ToUnitsY(Box.top, Units),
               ToUnitsX(Box.right - Box.left, Units), ToUnitsY(Box.bottom - Box.top, Units)};
    C.Used = false;
  }

  const DWORD_PTR DefaultId = LOWORD(SendMessageA(Dialog, DM_GETDEFID, 0, 0));
  for (size_t R = 0; R < Wanted->Count; R++) {
    const Control& Row = Wanted->Controls[R];
    const int Id = Row.Id & 0xFFFF;
    LiveControl* Best = nullptr;
    for (size_t I = 0; I < Count; I++) {
      LiveControl& C = Live[I];
      if (C.Used || C.Id != Id || _stricmp(C.Class, Row.Class) != 0) continue;
      if (Best == nullptr || Distance(C, Row) < Distance(*Best, Row)) Best = &C;
    }
    if (Best == nullptr) {
      Differ("no %s %d at %d, %d", Row.Class, Row.Id, Row.X, Row.Y);
      continue;
    }
    Best->Used = true;
    const int Before = Differences;
    RECT U = Best->Units;
    if ((Row.Flags & CLIENT_SIZE) != 0)
      U = {U.left, U.top, ToUnitsX(Best->Client.right, Units),
           ToUnitsY(Best->Client.bottom, Units)};
    const bool SizeOk =
        (Row.Flags & NO_SIZE) != 0 ||
        (Near(U.right, Row.Width) && ((Row.Flags & NO_HEIGHT) != 0 || Near(U.bottom, Row.Height)));
    if (!Near(U.left, Row.X) || !Near(U.top, Row.Y) || !SizeOk)
      Differ("%s %d at %ld, %ld, %ld x %ld (pixels %ld, %ld, %ld x %ld), expected %d, %d, %d x %d",
             Row.Class, Row.Id, U.left, U.top, U.right, U.bottom, Best->Pixels.left,
             Best->Pixels.top, Best->Pixels.right, Best->Pixels.bottom, Row.X, Row.Y, Row.Width,
             Row.Height);
    const DWORD ControlStyle = DWORD(GetWindowLongA(Best->Window, GWL_STYLE));
    if ((ControlStyle & Row.StyleMask) != Row.Style)
      Differ("%s %d style %08lx: bits %08lx are %08lx, expected %08lx", Row.Class, Row.Id,
             ControlStyle, Row.StyleMask, ControlStyle & Row.StyleMask, Row.Style);
    if ((ControlStyle & WS_CHILD) == 0) Differ("%s %d is not a child window", Row.Class, Row.Id);
    if ((Row.Flags & BORDER) != 0 && (ControlStyle & WS_BORDER) == 0 &&
        (GetWindowLongA(Best->Window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == 0)
      Differ("%s %d has no border (style %08lx, extended %08lx)", Row.Class, Row.Id, ControlStyle,
             GetWindowLongA(Best->Window, GWL_EXSTYLE));
    if ((Row.Flags & DEFAULT) != 0 && DefaultId != DWORD_PTR(Row.Id))
      Differ("the default button is %u, expected %d", unsigned(DefaultId), Row.Id);
    if (Row.Text != nullptr) {
      char Text[512];
      ReadText(Best->Window, Text, sizeof Text);
      if (std::strcmp(Text, Row.Text) != 0)
        Differ("%s %d text \"%s\", expected \"%s\"", Row.Class, Row.Id, Text, Row.Text);
    }
    if (Differences == Before)
      std::printf("ok %s: %s %d at %d, %d, %d x %d\n", Name, Row.Class, Row.Id, Row.X, Row.Y,
                  Row.Width, Row.Height);
  }
  // Every visible control of the dialog is one of the template's.
  for (size_t I = 0; I < Count; I++)
    if (!Live[I].Used && IsWindowVisible(Live[I].Window))
      Differ("an extra control: %s %d at %ld, %ld, %ld x %ld", Live[I].Class, Live[I].Id,
             Live[I].Units.left, Live[I].Units.top, Live[I].Units.right, Live[I].Units.bottom);
  return Differences;
}
