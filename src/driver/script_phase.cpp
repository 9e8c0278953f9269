#include "driver/script_phase.h"

// The script commands are not interpreted yet: every archive runs as if it had no script, so a
// pass changes nothing. The command interpreter replaces this body.
void RunScriptPass(DialogHost*, const char*, ScriptPhase) {}
