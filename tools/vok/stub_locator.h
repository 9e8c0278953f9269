#pragma once
// Where `vok sfx` finds the self-extractor stubs.

#include <string>
#include <vector>

enum class StubKind { WIN32_GUI, LINUX_CONSOLE };

// "voksfx.exe" or "voksfx".
[[nodiscard]] const char* StubFileName(StubKind Kind);

// The places searched, in order: $VEXLOR_STUB_DIR, the folder of the vok program, its
// ../share/vexlor, and the path the build was configured with.
[[nodiscard]] std::vector<std::string> StubCandidates(StubKind Kind);

// The first candidate that exists; empty when none does.
[[nodiscard]] std::string LocateStub(StubKind Kind);
