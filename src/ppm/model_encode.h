#pragma once
// The encoding step of the PPM model, a template over the range encoder (see PpmModel). The
// symbol -1 is the end mark: it matches nothing, escapes past the shortest context and leaves the
// model without a current context.

#include "ppm/model.h"

#include <cassert>

template <class Encoder> void PpmModel::EncodeSymbol(Encoder& Coder, int Symbol) {
  assert(MinContext != nullptr);
  PpmContext* Context = MinContext;

  if (Context->NumStats() != 1) {
    PpmState* State = StatsOf(Context);
    const uint32_t Total = Context->SummFreq();
    if (State->Symbol == Symbol) {
      const uint32_t Freq = State->Freq;
      Coder.Encode(0, Freq, Total);
      UpdateFirst(Context, State, Freq, Total);
      NextContext();
      return;
    }
    PrevSuccess = 0;
    uint32_t Low = State->Freq;
    for (uint32_t Left = Context->NumStats() - 1; Left != 0; Left--) {
      State++;
      if (State->Symbol == Symbol) {
        Coder.Encode(Low, State->Freq, Total);
        UpdateLater(Context, State);
        NextContext();
        return;
      }
      Low += State->Freq;
    }
    HiBitsFlag = ppm_tables::HighBitsFlag(FoundState->Symbol);
    OpenAll();
    MaskAll(Context);
    Coder.Encode(Low, Total - Low, Total);
    NumMasked = Context->NumStats();
    FoundState = nullptr;
  } else {
    PpmState* State = Context->OneState();
    uint16_t& Probability = BinaryProbability(Context);
    if (State->Symbol == Symbol) {
      Coder.EncodeBinary(Probability, true);
      BinaryHit(State, Probability);
      NextContext();
      return;
    }
    Coder.EncodeBinary(Probability, false);
    BinaryEscape(State, Probability);
  }

  for (;;) {
    do {
      OrderFall++;
      const uint32_t Suffix = Context->Suffix();
      if (Suffix == 0) {
        MinContext = nullptr; // the end mark went past the shortest context
        return;
      }
      Context = ContextAt(Suffix);
    } while (Context->NumStats() <= NumMasked);
    MinContext = Context;

    uint32_t EscFreq;
    PpmSee* See = MakeEscFreq(Context, EscFreq);
    PpmState* State = StatsOf(Context);
    PpmState* const End = State + Context->NumStats();
    // The symbol is never masked: it was not in the contexts that escaped.
    uint32_t Sum = 0;
    for (; State != End && State->Symbol != Symbol; State++)
      Sum += State->Freq & Open[State->Symbol];
    if (State != End) {
      const uint32_t Low = Sum;
      for (const PpmState* Rest = State; Rest != End; Rest++)
        Sum += Rest->Freq & Open[Rest->Symbol];
      Coder.Encode(Low, State->Freq, Sum + EscFreq);
      See->Update();
      UpdateMasked(Context, State);
      NextContext();
      return;
    }
    Coder.Encode(Sum, EscFreq, Sum + EscFreq);
    MaskAll(Context);
    See->Summ = uint16_t(See->Summ + Sum + EscFreq);
    NumMasked = Context->NumStats();
  }
}
