#pragma once
// Builds PPM blocks value by value for the decoder's tests: header bytes as given, then raw
// decoded values (no escape protocol applied) coded with the shared model and the carry-less
// range encoder. The model continues across blocks unless a header asks for a new one, exactly
// as the decoder's does.

#include "pack/range_encoder.h"
#include "ppm/model_encode.h"
#include "unpack/ppm_decoder.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class PpmStreamBuilder {
public:
  // Header bytes: Flags, then the memory byte if Flags asks for a new model, then the escape
  // character if Flags carries one. Starts the range encoder.
  void Header(uint8_t Flags, uint8_t MemoryByte = 0, uint8_t Escape = 0) {
    Out.push_back(Flags);
    if ((Flags & PPM_HEADER_NEW_MODEL) != 0) Out.push_back(MemoryByte);
    if ((Flags & PPM_HEADER_ESCAPE) != 0) Out.push_back(Escape);
    if ((Flags & PPM_HEADER_NEW_MODEL) != 0) {
      const bool Reserved = Model.ReserveMemory(PpmModelMemorySize(MemoryByte));
      (void)Reserved;
      Model.StartModel(PpmOrderFromField(Flags));
    }
    Coder.Init(Out);
  }
  // Values 0-255; -1 codes the end mark (an escape past the shortest context).
  void Values(std::initializer_list<int> List) {
    for (const int Value : List)
      Model.EncodeSymbol(Coder, Value);
  }
  void Bytes(const std::vector<uint8_t>& Data) {
    for (const uint8_t Byte : Data)
      Model.EncodeSymbol(Coder, Byte);
  }
  void Flush() { Coder.Flush(); }

  std::vector<uint8_t> Out;
  PpmModel Model;
  RangeEncoder Coder;
};
