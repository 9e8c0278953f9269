#pragma once
// What each script keyword does. Every recognised line of a pass comes here with the pass's
// phase; a command acts only in its own phases (Silent and Overwrite in every one) and ignores
// the line otherwise. Commands report nothing: one that cannot be carried out is skipped.
//
//   phase 7 settings:        TempMode (flags), SavePath
//   phase 0 dialog init:     Text, Title, Path
//   phase 3 licence dialog:  License
//   phase 1 after licence:   TempMode (folder and question)
//   phase 5 presetup:        Presetup          phase 2 before extraction:  Delete
//   phase 6 after extraction: Shortcut         phase 4 after close:        Setup

#include "base/bounded_string.h"
#include "driver/script_phase.h"
#include "driver/script_reader.h"

// Window is the dialog the commands act on (null after the start dialog has closed); After is
// the script position after the line, where a Text or License block begins.
void ExecuteScriptCommand(DialogHost* Window, ScriptPhase Phase, const ScriptLine& Line,
                          ScriptKeyword Keyword, const char* After);

// --- Parts of the commands, each testable alone ---------------------------------------------

// Adds a backslash unless the path ends in one (by character); an empty path becomes "\".
void AppendBackslash(PathBuffer& Path);
// In place: a backslash and "n" become a line feed, two backslashes one; the rest stays.
void UnescapePrompt(char* Text);

// The destination a Path value names: ".\x" is x under the current folder, a rooted or drive
// path is taken as it is, anything else goes under the program-files folder. A leading double
// quote is skipped and a trailing one removed. False when the value is 1,024 characters or
// longer (the command is then ignored).
[[nodiscard]] bool ComputeScriptPath(const char* Value, PathBuffer& Result);
// The name a destination is remembered under: the path with ":", "\" and "/" made "%".
void RegistryValueName(const char* Path, PathBuffer& Name);
// Replaces Path by the destination remembered for it, when the script asked for SavePath.
void LoadSavedPath(PathBuffer& Path);
// Remembers Destination under the name of the script's own Path, when the script asked for
// SavePath and named a Path. Called by Install with the confirmed destination.
void StoreSavedPath(const char* Destination);

// The question and title of a TempMode value: "question@title" when the value has no comma,
// else the first two fields. The question is unescaped and cut after 2,048 characters.
void ParseTempModeQuestion(const ScriptLine& Line, ScriptString& Question, ScriptString& Title);
// Creates a new temporary destination "VokSFXn" (n = 0, 1, ...) in the system's temporary
// folder. The name is taken only when this run created the folder, so nothing prepared
// beforehand is ever used; an existing name moves on to the next number. False, with Folder
// empty (the run then finds no destination), when no folder could be created.
[[nodiscard]] bool CreateTempDestination(PathBuffer& Folder);

// Splits a command line in place: File points at the program (after an opening quote),
// Parameters at what follows it, or is null. A quoted part is passed over and its closing
// quote becomes a blank; a blank ends the file; a character followed by "/" ends the scan with
// the parameters at the "/", the file keeping it.
void SplitProgramCommand(char* Line, const char*& File, const char*& Parameters);
// Setup and Presetup: starts the command line with the program's own command-line tail
// appended; Presetup only when the program or its ".exe" exists, and waits for it (Setup
// waits under TempMode). Window (the start dialog, or null) is hidden while it waits.
void RunProgram(const char* CommandLine, bool IsPresetup, DialogHost* Window);

// The target and arguments of a Shortcut target field: a quoted target, the whole field when
// it names something that exists, or the longest existing prefix before a blank or "/".
void SplitShortcutTarget(const char* Field, PathBuffer& Target, ScriptString& Arguments);
// Shortcut: the link in the special folder of the type field, created from the six fields.
void CreateScriptShortcut(const ScriptLine& Line);

// Delete: removes what matches Value in the current folder (the destination), never anything
// outside it, and stops at the first matching folder when the destination is a drive root
// and Value has wildcards.
void DeleteMatching(const char* Value);
// The destination is the root of a drive, a network share or (on Linux) a file system.
[[nodiscard]] bool IsRootFolder(const char* Folder);
