#pragma once
// The moments of a run at which the script's commands act, in the order of a run:
// 7, 0, 3, 1, 5, 2, 6, 4.

class DialogHost;

enum ScriptPhase : int {
  PHASE_DIALOG_INIT = 0,
  PHASE_AFTER_LICENSE = 1,
  PHASE_BEFORE_EXTRACT = 2,
  PHASE_LICENSE_DIALOG = 3,
  PHASE_AFTER_CLOSE = 4,
  PHASE_PRESETUP = 5,
  PHASE_AFTER_EXTRACT = 6,
  PHASE_SETTINGS = 7,
};

// Runs the script's commands of one phase against the window they act on (null after the
// start dialog has closed). A null or empty script does nothing.
void RunScriptPass(DialogHost* Window, const char* ScriptText, ScriptPhase Phase);
