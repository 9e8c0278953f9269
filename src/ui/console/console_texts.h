#pragma once
// The terminal's own prompts for the licence and the replace question, translated as texts of
// the dialog "CONSOLE".

#define CONSOLE_MORE_PROMPT "-- More -- (Space or Enter: next page, Q: skip the rest)"
