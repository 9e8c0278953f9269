#pragma once
// Puts a lead-byte table in place for one test and restores the previous one afterwards:
// the machine's own (InitLeadBytes), or that of a double-byte code page, so that the DBCS
// stepping of narrow scans can be tested on any system.

#include "fs/charset.h"

class ScopedLeadBytes {
public:
  // The table of the running system.
  ScopedLeadBytes() : Saved(LeadByteTable) { InitLeadBytes(); }
  explicit ScopedLeadBytes(const LeadBytes& Table) : Saved(LeadByteTable) { LeadByteTable = Table; }
  ~ScopedLeadBytes() { LeadByteTable = Saved; }
  ScopedLeadBytes(const ScopedLeadBytes&) = delete;
  ScopedLeadBytes& operator=(const ScopedLeadBytes&) = delete;

  // Code page 932 (Shift JIS): lead bytes 0x81-0x9F and 0xE0-0xFC; trail bytes include "\".
  static LeadBytes ShiftJis() {
    LeadBytes Table;
    for (int C = 0x81; C <= 0x9F; C++)
      Table.IsLead[C] = true;
    for (int C = 0xE0; C <= 0xFC; C++)
      Table.IsLead[C] = true;
    Table.DbcsMode = true;
    return Table;
  }

private:
  LeadBytes Saved;
};
