#include "archive/volume_names.h"

#include "fs/charset.h"
#include "fs/path.h"

#include <cstring>

namespace {

constexpr const char* VOLUME_EXTENSION = "vok";

[[nodiscard]] bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// Inserts C before Name[At]; a full buffer first loses its last character.
void InsertChar(PathBuffer& Name, size_t At, char C) {
  size_t Length = Name.Length();
  if (Length + 1 >= PathBuffer::CAPACITY) Name.Truncate(--Length);
  char* S = Name.Data();
  std::memmove(S + At + 1, S + At, Length - At + 1);
  S[At] = C;
}

// name.vNN: the extension's last two characters count up from 00, carrying into its first
// character.
void IncrementOldNumber(PathBuffer& Name) {
  char* Extension = const_cast<char*>(ExtensionOf(Name)) + 1;
  if (!IsDigit(Extension[1]) || !IsDigit(Extension[2])) {
    Name.Truncate(size_t(Extension + 1 - Name.Data()));
    Name.Append("00");
    return;
  }
  for (int I = 2; I > 0; I--) {
    if (Extension[I] != '9') {
      Extension[I]++;
      return;
    }
    Extension[I] = '0';
  }
  Extension[0] = Extension[0] == '9' ? 'A' : char(Extension[0] + 1);
}

// name.partN.vok: the decimal number ending at VolumeNumberPos counts up, growing by a digit
// when it passes all nines.
void IncrementNewNumber(PathBuffer& Name) {
  size_t Pos = VolumeNumberPos(Name);
  char* S = Name.Data();
  for (;;) {
    if (S[Pos] != '9') {
      S[Pos]++;
      return;
    }
    S[Pos] = '0';
    if (Pos == 0 || !IsDigit(S[Pos - 1])) {
      InsertChar(Name, Pos, '1');
      return;
    }
    Pos--;
  }
}

} // namespace

void NextVolumeFileName(PathBuffer& Name, bool OldNumbering) {
  const char* Dot = ExtensionOf(Name);
  if (Dot == nullptr) {
    Name.Append(".");
    Name.Append(VOLUME_EXTENSION);
  } else if (Dot[1] == 0 || CompareNoCase(Dot + 1, "exe") == 0 ||
             CompareNoCase(Dot + 1, "sfx") == 0) {
    // The program that is the first volume is followed by plain archives.
    Name.Truncate(size_t(Dot + 1 - Name.Data()));
    Name.Append(VOLUME_EXTENSION);
  }
  if (!OldNumbering) {
    IncrementNewNumber(Name);
    return;
  }
  // A name cut at the end of the buffer may have lost its new extension: it then stays as it
  // is, and the caller finds no new name.
  const char* Extension = ExtensionOf(Name);
  if (Extension != nullptr && Extension[1] != 0) IncrementOldNumber(Name);
}

size_t VolumeNumberPos(const char* Name) {
  size_t Last = std::strlen(Name);
  while (Last > 0 && !IsDigit(Name[Last - 1]))
    Last--;
  if (Last == 0) return 0;
  Last--;
  size_t RunStart = Last;
  while (RunStart > 0 && IsDigit(Name[RunStart - 1]))
    RunStart--;
  if (RunStart == 0) return Last;
  // In name.part5of9.vok the number is the 5: a digit met before any "." on the way left,
  // when a "." of the name part lies before it.
  const char* FirstDot = FindCharDbcs(NamePart(Name), '.');
  for (size_t I = RunStart - 1; I > 0 && Name[I] != '.'; I--) {
    if (!IsDigit(Name[I])) continue;
    if (FirstDot != nullptr && FirstDot < Name + I) return I;
    break;
  }
  return Last;
}
