#pragma once
// The localized message table. A translated self-extractor carries, in its own file before the
// archive, a block of lines that map the key of an English text to its translation:
//
//   ***messages***
//   28968711="Fermer"
//
// The key is the CRC-32 of a one-character prefix for the kind of text ("s" for string-table
// messages, "$" for dialog texts), the extra string (a dialog's template name) and the English
// text, written as eight lower-case hexadecimal digits. Without a block every text stays as it
// is. A line for the key of "$LTRLTR" (50a17ae8) with the text "RTL" lays dialogs out right to
// left; a line for the key of "$" and a dialog's name with "W*H" scales that dialog to W % of
// its width and H % of its height.

#include "base/wide.h"

#include <cstddef>
#include <cstdint>

enum TextKind : uint32_t { TEXT_STRING = 0, TEXT_DIALOG = 1 };

struct MessageTable {
  // The decoded block: lines separated by form feeds, terminated; null without a block.
  char* BlockText = nullptr;
  uint32_t BlockSize = 0;
  // Dialogs get the right-to-left layout.
  bool RightToLeft = false;
};

// The one table of the process, filled by LoadMessageTable.
[[nodiscard]] const MessageTable& Messages();
// Frees the block and puts the table back to its empty state (tests).
void ResetMessageTable();

// The marker scan reads at most MARKER_SCAN_ROUNDS pieces of MARKER_SCAN_PIECE bytes, each
// overlapping the one before by MARKER_SCAN_OVERLAP, so a marker must start within the first
// 523,264 bytes of the file; the block itself is read as at most MESSAGE_BLOCK_LIMIT bytes.
constexpr int MARKER_SCAN_ROUNDS = 64;
constexpr size_t MARKER_SCAN_PIECE = 8192;
constexpr size_t MARKER_SCAN_OVERLAP = 16;
constexpr size_t MESSAGE_BLOCK_LIMIT = 65536;

// Buffer sizes that translations are cut to: a message, a dialog text, a scale entry.
constexpr size_t MESSAGE_TEXT_CAPACITY = 256;
constexpr size_t DIALOG_TEXT_CAPACITY = 1024;
constexpr size_t SCALE_TEXT_CAPACITY = 512;

// Finds and decodes the block in the module file, then decides the direction. A name without a
// backslash is taken beside the running module (Globals().ModulePath). The wide name, when
// given, opens a name that the narrow one cannot hold. Every failure leaves the table without a
// block and reports nothing.
void LoadMessageTable(const char* ModuleName, const WideChar* ModuleNameW = nullptr);

// The key of a text as its eight lower-case hexadecimal digits and a terminator.
void MakeMessageKey(const char* Text, const char* Extra, TextKind Kind, char (&Key)[9]);

// Writes the translation of Source (or a copy of it) into Dest, cut to Capacity - 1
// characters. Dest may be Source. Extra is the dialog's template name, or null.
void LocalizeText(const char* Source, char* Dest, size_t Capacity, const char* Extra,
                  TextKind Kind);

// The start of the block line that carries Key, or null.
[[nodiscard]] const char* FindMessageKey(const char* Key);

// The dialog's width and height percentages (100 and 100 without a scale entry). Returns true
// when either differs from 100.
[[nodiscard]] bool DialogScale(const char* Name, int& WidthPercent, int& HeightPercent);

// A dialog text by its template name: its translation into Out, which is returned (the
// terminal's prompts use the same keys as the Windows dialogs).
const char* LocalizeDialogText(const char* Dialog, const char* Text,
                               char (&Out)[DIALOG_TEXT_CAPACITY]);
