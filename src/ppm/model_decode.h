#pragma once
// The decoding step of the PPM model, a template over the range decoder (see PpmModel).
//
// Damaged data cannot make the model read outside its memory: the current context and its
// states are checked at the start of the step, every suffix reached by an escape is checked,
// and a count at or above its total fails. A failure after the step has begun to change the model
// (after an escape) leaves the model without a current context, so that nothing continues from
// half an update.

#include "ppm/model.h"

template <class Decoder> int PpmModel::DecodeSymbol(Decoder& Coder) {
  if (MinContext == nullptr || !IsContextOffset(OffsetOf(MinContext))) return -1;
  PpmContext* Context = MinContext;
  // The suffix is read after an escape, by the model update and for binary contexts.
  __builtin_prefetch(Memory.Base + Context->Suffix());

  if (Context->NumStats() != 1) {
    if (!AreStatsInMemory(Context)) return -1;
    PpmState* State = StatsOf(Context);
    PrefetchSuccessor(State);
    const uint32_t Total = Context->SummFreq();
    // A symbol with cumulative frequencies [Low, High) was coded when Low * Unit <= Target <
    // High * Unit: the count Target / Unit without its division.
    const uint32_t Unit = Coder.ScaleTo(Total);
    const uint32_t Target = Coder.Target();
    if (Target >= Total * Unit) return -1;
    uint32_t HiCnt = State->Freq;
    if (Target < HiCnt * Unit) {
      Coder.Decode(0, HiCnt);
      const uint8_t Symbol = State->Symbol;
      UpdateFirst(Context, State, HiCnt, Total);
      NextContext();
      return Symbol;
    }
    PrevSuccess = 0;
    for (uint32_t Left = Context->NumStats() - 1; Left != 0; Left--) {
      State++;
      HiCnt += State->Freq;
      if (HiCnt * Unit > Target) {
        Coder.Decode(HiCnt - State->Freq, State->Freq);
        const uint8_t Symbol = State->Symbol;
        UpdateLater(Context, State);
        NextContext();
        return Symbol;
      }
    }
    HiBitsFlag = ppm_tables::HighBitsFlag(FoundState->Symbol);
    Coder.Decode(HiCnt, Total - HiCnt);
    OpenAll();
    MaskAll(Context);
    NumMasked = Context->NumStats();
    FoundState = nullptr;
  } else {
    PpmState* State = Context->OneState();
    PrefetchSuccessor(State);
    uint16_t& Probability = BinaryProbability(Context);
    const int Hit = Coder.DecodeBinary(Probability);
    if (Hit < 0) return -1;
    if (Hit != 0) {
      const uint8_t Symbol = State->Symbol;
      BinaryHit(State, Probability);
      NextContext();
      return Symbol;
    }
    BinaryEscape(State, Probability);
  }

  for (;;) {
    do {
      OrderFall++;
      const uint32_t Suffix = Context->Suffix();
      if (!IsContextOffset(Suffix)) {
        MinContext = nullptr; // the end mark, or damage
        return -1;
      }
      Context = ContextAt(Suffix);
    } while (Context->NumStats() <= NumMasked);
    MinContext = Context;
    if (!AreStatsInMemory(Context)) {
      MinContext = nullptr;
      return -1;
    }

    uint32_t EscFreq;
    PpmSee* See = MakeEscFreq(Context, EscFreq);
    PpmState* const Stats = StatsOf(Context);
    const uint32_t NumStats = Context->NumStats();
    // Two sums halve the dependency chain; the array holds at least two states here.
    uint32_t HiCnt = 0;
    uint32_t HiCntOdd = 0;
    uint32_t I = 0;
    for (; I + 1 < NumStats; I += 2) {
      HiCnt += Stats[I].Freq & Open[Stats[I].Symbol];
      HiCntOdd += Stats[I + 1].Freq & Open[Stats[I + 1].Symbol];
    }
    if (I < NumStats) HiCnt += Stats[I].Freq & Open[Stats[I].Symbol];
    HiCnt += HiCntOdd;

    const uint32_t Total = EscFreq + HiCnt;
    const uint32_t Unit = Coder.ScaleTo(Total);
    const uint32_t Target = Coder.Target();
    if (Target >= Total * Unit) {
      MinContext = nullptr;
      return -1;
    }
    if (Target < HiCnt * Unit) {
      PpmState* State = Stats;
      uint32_t Low = 0;
      for (;; State++) {
        const uint32_t Freq = State->Freq & Open[State->Symbol];
        if ((Low + Freq) * Unit > Target) break;
        Low += Freq;
      }
      Coder.Decode(Low, State->Freq);
      See->Update();
      const uint8_t Symbol = State->Symbol;
      UpdateMasked(Context, State);
      NextContext();
      return Symbol;
    }
    Coder.Decode(HiCnt, Total - HiCnt);
    MaskAll(Context);
    See->Summ = uint16_t(See->Summ + Total);
    NumMasked = Context->NumStats();
  }
}
