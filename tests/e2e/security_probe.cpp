// Helper of the library-planting test, run under Wine beside the canary libraries.
//
//   security_probe load NAME...   loads each library by its bare name with the default search
//                                 order (the positive control: a canary there must fire);
//                                 prints "NAME loaded" or "NAME missing" per name
//   security_probe manifest EXE   prints the manifest resource (type 24, id 1) of EXE
//
// Exits with 0, or 1 on a usage error or a missing manifest.
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

int Load(int Count, char** Names) {
  for (int I = 0; I < Count; I++) {
    const HMODULE Module = LoadLibraryA(Names[I]);
    std::printf("%s %s\n", Names[I], Module != nullptr ? "loaded" : "missing");
  }
  return 0;
}

int PrintManifest(const char* Program) {
  const HMODULE Module =
      LoadLibraryExA(Program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (Module == nullptr) return 1;
  const HRSRC Found = FindResourceA(Module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (Found == nullptr) return 1;
  const HGLOBAL Loaded = LoadResource(Module, Found);
  const void* Data = Loaded != nullptr ? LockResource(Loaded) : nullptr;
  if (Data == nullptr) return 1;
  std::fwrite(Data, 1, SizeofResource(Module, Found), stdout);
  return 0;
}

} // namespace

int main(int Count, char** Arguments) {
  if (Count >= 2 && std::strcmp(Arguments[1], "load") == 0) return Load(Count - 2, Arguments + 2);
  if (Count == 3 && std::strcmp(Arguments[1], "manifest") == 0) return PrintManifest(Arguments[2]);
  std::fprintf(stderr, "usage: security_probe load NAME... | manifest EXE\n");
  return 1;
}
