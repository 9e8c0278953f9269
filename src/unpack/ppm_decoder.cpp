/*
 * Parses a PPM block header in stream order and prepares the range decoder and model, whose state
 * each later symbol call advances.
 */
#include "unpack/ppm_decoder.h"

#include "base/report.h"
#include "ppm/model_decode.h"

bool PpmDecoder::PpmStartBlock(PpmByteReader& Input, int32_t& EscapeChar) {
  const uint8_t Flags = Input.ReadPpmByte();
  const bool NewModel = (Flags & PPM_HEADER_NEW_MODEL) != 0;
  uint8_t MemoryByte = 0;
  if (NewModel)
    MemoryByte = Input.ReadPpmByte();
  else if (!Model.HasMemory())
    return false;
  if ((Flags & PPM_HEADER_ESCAPE) != 0) EscapeChar = Input.ReadPpmByte();
  // Consumes four bytes even for order 1, which is rejected only afterwards.
  Coder.Init(Input);

  if (NewModel) {
    const int Order = PpmOrderFromField(Flags);
    if (Order == 1) {
      Model.ReleaseMemory();
      return false;
    }
    const uint32_t Size = PpmModelMemorySize(MemoryByte);
    if (Gate == nullptr) {
      if (!Model.ReserveMemory(Size)) ReportMemoryError();
    } else if ((!Model.HasMemory() || Model.MemorySize() != Size) &&
               (!Gate->ClaimModelMemory(Size) || !Model.ReserveMemory(Size))) {
      Model.ReleaseMemory();
      return false;
    }
    Model.StartModel(Order);
  }
  return Model.HasContext();
}

int PpmDecoder::DecodePpmSymbol() {
  return Model.DecodeSymbol(Coder);
}
