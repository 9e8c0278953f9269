#pragma once
// The encoding step of the PPM model, a template over the range encoder (see PpmModel). The
// symbol -1 is the end mark: it matches nothing, escapes past the shortest context and leaves the
// model without a current context.

#include <cassert>

#include "ppm/model.h"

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
    uint32_t Sum = 0;
    for (uint32_t Left = Context->NumStats(); Left != 0; Left--, State++) {
      if (CharMask[State->Symbol] == EscCount)
        continue;
      if (State->Symbol == Symbol) {
        const uint32_t Low = Sum;
        PpmState* Found = State;
        for (; Left != 0; Left--, State++)
          if (CharMask[State->Symbol] != EscCount)
            Sum += State->Freq;
        Coder.Encode(Low, Found->Freq, Sum + EscFreq);
        See->Update();
        UpdateMasked(Context, Found);
        NextContext();
        return;
      }
      Sum += State->Freq;
      // Masking passed symbols early is harmless: the found case starts a new mask generation.
      CharMask[State->Symbol] = EscCount;
    }
    Coder.Encode(Sum, EscFreq, Sum + EscFreq);
    See->Summ = uint16_t(See->Summ + Sum + EscFreq);
    NumMasked = Context->NumStats();
  }
}
