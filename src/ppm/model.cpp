/*
 * Keeps an adaptive model of a byte stream: contexts linked by suffix from long to short, holding
 * symbols with frequencies and successors, in one block of Memory addressed by offsets. After
 * ReserveMemory and StartModel, a caller leaves each symbol's state in FoundState and its context
 * in MinContext. UpdateModel then adjusts frequencies, adds the symbol to longer contexts and
 * picks the next context, while CreateSuccessors builds contexts on demand. When memory runs out
 * the model starts again from the root, so encoder and decoder must go through the same updates in
 * the same order.
 */
#include "ppm/model.h"

#include <cassert>
#include <utility>

using ppm_tables::INIT_BIN_ESC;

bool PpmModel::ReserveMemory(uint32_t Size) {
  // With an unchanged size the block and the model in it are kept; otherwise the pointers into the
  // old block are cleared before it goes.
  if (Memory.HasMemory() && Memory.MemorySize() == Size) return true;
  MinContext = MaxContext = nullptr;
  FoundState = nullptr;
  return Memory.Reserve(Size);
}

void PpmModel::ReleaseMemory() {
  MinContext = MaxContext = nullptr;
  FoundState = nullptr;
  Memory.Release();
}

void PpmModel::SwapWith(PpmModel& Other) {
  // MinContext, MaxContext and FoundState point into Memory and have to move with it; a member
  // left out would mix one model's state with the other's memory.
  Memory.SwapWith(Other.Memory);
  std::swap(MinContext, Other.MinContext);
  std::swap(MaxContext, Other.MaxContext);
  std::swap(FoundState, Other.FoundState);
  std::swap(NumMasked, Other.NumMasked);
  std::swap(InitEsc, Other.InitEsc);
  std::swap(OrderFall, Other.OrderFall);
  std::swap(RunLength, Other.RunLength);
  std::swap(InitRL, Other.InitRL);
  std::swap(MaxOrder, Other.MaxOrder);
  std::swap(PrevSuccess, Other.PrevSuccess);
  std::swap(HiBitsFlag, Other.HiBitsFlag);
  std::swap(Restarts, Other.Restarts);
  std::swap(Open, Other.Open);
  std::swap(BinSumm, Other.BinSumm);
  std::swap(Sees, Other.Sees);
  std::swap(DummySee, Other.DummySee);
}

void PpmModel::StartModel(int Order) {
  assert(Memory.HasMemory() && Order >= 2 && Order <= PPM_MAX_ORDER);
  MaxOrder = Order;
  // Reset here and not in RestartModel, so that it counts the restarts made by UpdateModel.
  Restarts = 0;
  RestartModel();
  DummySee.Shift = PPM_PERIOD_BITS;
  DummySee.Summ = 0;
  DummySee.Count = 64;
}

void PpmModel::RestartModel() {
  Memory.Init();
  // Order 6 gives -7; from order 12 on it is -13.
  InitRL = -(MaxOrder < 12 ? MaxOrder : 12) - 1;

  PpmContext* Root = ContextAt(Memory.AllocContext());
  MinContext = MaxContext = Root;
  Root->SetSuffix(0);
  OrderFall = MaxOrder;
  Root->SetNumStats(256);
  // 256 symbols of frequency 1, and 1 more as the escape's share.
  Root->SetSummFreq(256 + 1);
  const uint32_t Stats = Memory.AllocUnits(256 / 2);
  Root->SetStats(Stats);
  FoundState = StateAt(Stats);
  RunLength = InitRL;
  PrevSuccess = 0;
  for (uint32_t Symbol = 0; Symbol < 256; Symbol++) {
    PpmState* State = StateAt(Stats) + Symbol;
    State->Symbol = uint8_t(Symbol);
    State->Freq = 1;
    State->SetSuccessor(0);
  }

  // The eight start values repeat across the columns, so column 11 uses entry 3. Higher rows take
  // less off: half the value in row 0, a third in row 1.
  for (uint32_t Row = 0; Row < 128; Row++)
    for (uint32_t K = 0; K < 8; K++)
      for (uint32_t Column = K; Column < 64; Column += 8)
        BinSumm[Row][Column] = uint16_t(PPM_BIN_SCALE - INIT_BIN_ESC[K] / (Row + 2));
  for (uint32_t Row = 0; Row < 25; Row++)
    for (PpmSee& See : Sees[Row])
      See.Init(5 * Row + 10);
}

// Halves the frequencies in MinContext after moving the found symbol to the front and raising it
// by 4. Frequencies 9 (found), 6 and 1 with SummFreq 20 become 7, 3 and 1 with SummFreq 13 when
// OrderFall is not 0.
void PpmModel::Rescale() {
  PpmContext* Context = MinContext;
  PpmState* Stats = StatsOf(Context);
  const uint32_t OldNumStats = Context->NumStats();
  // With Adder 1 a frequency of 1 stays 1; with 0 it drops to 0 and the symbol is removed below.
  const uint32_t Adder = OrderFall != 0;

  for (PpmState* State = FoundState; State != Stats; State--)
    SwapStates(State, State - 1);
  Stats->Freq = uint8_t(Stats->Freq + 4);
  Context->SetSummFreq(Context->SummFreq() + 4);
  int EscFreq = int(Context->SummFreq()) - Stats->Freq;
  Stats->Freq = uint8_t((Stats->Freq + Adder) >> 1);
  uint32_t SummFreq = Stats->Freq;
  for (uint32_t I = 1; I < OldNumStats; I++) {
    PpmState* State = Stats + I;
    EscFreq -= State->Freq;
    State->Freq = uint8_t((State->Freq + Adder) >> 1);
    SummFreq += State->Freq;
    if (State->Freq > State[-1].Freq) {
      // Keep the array sorted: move the state in front of every smaller predecessor.
      const PpmState Moved = *State;
      PpmState* Slot = State;
      do
        Slot[0] = Slot[-1];
      while (--Slot != Stats && Moved.Freq > Slot[-1].Freq);
      *Slot = Moved;
    }
  }

  uint32_t NumStats = OldNumStats;
  // The array is sorted, so zeros stand at its end. The scan needs no bound, because the first
  // state has at least 2 after its bonus of 4.
  if (Stats[OldNumStats - 1].Freq == 0) {
    uint32_t Zeros = 0;
    const PpmState* State = Stats + OldNumStats - 1;
    do
      Zeros++;
    while ((--State)->Freq == 0);
    EscFreq += int(Zeros);
    NumStats -= Zeros;
    Context->SetNumStats(NumStats);
    if (NumStats == 1) {
      // The last symbol moves into the context itself, copied first because its array is given
      // back. Its frequency is halved along with the escape's share: 10 with EscFreq 5 becomes 5,
      // then 3.
      PpmState Only = *Stats;
      do {
        Only.Freq = uint8_t(Only.Freq - (Only.Freq >> 1));
        EscFreq >>= 1;
      } while (EscFreq > 1);
      Memory.FreeUnits(OffsetOf(Stats), (OldNumStats + 1) >> 1);
      *(FoundState = Context->OneState()) = Only;
      return;
    }
  }

  // Keeps the larger half, so 7 leaves 4 and a share of 1 does not vanish.
  EscFreq -= EscFreq >> 1;
  Context->SetSummFreq(SummFreq + uint32_t(EscFreq));
  const uint32_t OldUnits = (OldNumStats + 1) >> 1;
  const uint32_t NewUnits = (NumStats + 1) >> 1;
  if (OldUnits != NewUnits)
    Context->SetStats(Memory.ShrinkUnits(OffsetOf(Stats), OldUnits, NewUnits));
  FoundState = StatsOf(Context);
}

// Builds the missing contexts between MinContext and the longest context that already has a
// successor for the found symbol. SuffixState, when given, is that symbol's state in the suffix
// of MinContext. Returns null when the memory runs out.
PpmContext* PpmModel::CreateSuccessors(bool Skip, PpmState* SuffixState) {
  PpmContext* Context = MinContext;
  // This is a position in the raw text, not yet a context.
  const uint32_t UpBranch = FoundState->Successor();
  const uint8_t Symbol = FoundState->Symbol;
  // One entry per order, plus the found state itself.
  PpmState* Pending[PPM_MAX_ORDER + 1];
  uint32_t PendingCount = 0;

  if (!Skip) Pending[PendingCount++] = FoundState;
  PpmState* State = SuffixState;
  while (Context->Suffix() != 0) {
    Context = ContextAt(Context->Suffix());
    if (State == nullptr) {
      if (Context->NumStats() != 1) {
        State = StatsOf(Context);
        // The search has no end check: it relies on a context's symbols being present in its
        // suffix too.
        while (State->Symbol != Symbol)
          State++;
      } else {
        State = Context->OneState();
      }
    }
    // A different successor is a real context, and the new ones are built on top of it.
    if (State->Successor() != UpBranch) {
      Context = ContextAt(State->Successor());
      break;
    }
    assert(PendingCount < PPM_MAX_ORDER + 1);
    Pending[PendingCount++] = State;
    State = nullptr;
  }
  if (PendingCount == 0) return Context;

  PpmState Template;
  // The new contexts start with one symbol, the byte found in the text at UpBranch; its successor
  // is the text position after it.
  Template.Symbol = Memory.Base[UpBranch];
  Template.SetSuccessor(UpBranch + 1);
  if (Context->NumStats() != 1) {
    const PpmState* Found = StatsOf(Context);
    while (Found->Symbol != Template.Symbol)
      Found++;
    // The start frequency follows the symbol's share in the shorter context: frequency 4 in a
    // SummFreq of 20 with 5 symbols gives Cf 3, S0 12 and a result of 2.
    const uint32_t Cf = Found->Freq - 1u;
    const uint32_t S0 = Context->SummFreq() - Context->NumStats() - Cf;
    Template.Freq =
        uint8_t(1 + ((2 * Cf <= S0) ? (5 * Cf > S0) : ((2 * Cf + 3 * S0 - 1) / (2 * S0))));
  } else {
    Template.Freq = Context->OneState()->Freq;
  }

  // Goes from the shortest pending context to the longest, so that each has the one before it as
  // suffix. A null return can leave part of the chain linked; UpdateModel then discards it by
  // restarting.
  do {
    const uint32_t Created = Memory.AllocContext();
    if (Created == 0) return nullptr;
    PpmContext* Child = ContextAt(Created);
    Child->SetNumStats(1);
    *Child->OneState() = Template;
    Child->SetSuffix(OffsetOf(Context));
    Pending[--PendingCount]->SetSuccessor(Created);
    Context = Child;
  } while (PendingCount != 0);
  return Context;
}

void PpmModel::UpdateModel() {
  const uint8_t Symbol = FoundState->Symbol;
  const uint32_t Freq = FoundState->Freq;
  uint32_t FoundSuccessor = FoundState->Successor();
  PpmContext* const Context = MinContext;
  PpmState* SuffixState = nullptr;

  if (Freq < PPM_MAX_FREQ / 4 && Context->Suffix() != 0) {
    PpmContext* Suffix = ContextAt(Context->Suffix());
    if (Suffix->NumStats() != 1) {
      SuffixState = StatsOf(Suffix);
      if (SuffixState->Symbol != Symbol) {
        do
          SuffixState++;
        while (SuffixState->Symbol != Symbol);
        // The state moves up at most one place, and SuffixState follows it, because
        // CreateSuccessors needs this symbol's state.
        if (SuffixState[0].Freq >= SuffixState[-1].Freq) {
          SwapStates(SuffixState, SuffixState - 1);
          SuffixState--;
        }
      }
      if (SuffixState->Freq < PPM_MAX_FREQ - 9) {
        SuffixState->Freq = uint8_t(SuffixState->Freq + 2);
        Suffix->SetSummFreq(Suffix->SummFreq() + 2);
      }
    } else {
      SuffixState = Suffix->OneState();
      SuffixState->Freq = uint8_t(SuffixState->Freq + (SuffixState->Freq < 32));
    }
  }

  // At full order the found symbol gets its context at once and the text does not grow. Skip is
  // true because FoundState is linked here.
  if (OrderFall == 0) {
    MinContext = MaxContext = CreateSuccessors(true, SuffixState);
    if (MinContext == nullptr) goto RESTART;
    FoundState->SetSuccessor(OffsetOf(MinContext));
    return;
  }

  {
    Memory.Base[Memory.Text++] = Symbol;
    uint32_t Successor = Memory.Text;
    if (Memory.Text >= Memory.UnitsStart) goto RESTART;

    if (FoundSuccessor != 0) {
      // Offsets up to Text lie in the raw text and those of contexts above it, so this successor
      // still has to be built.
      if (FoundSuccessor <= Memory.Text) {
        const PpmContext* Created = CreateSuccessors(false, SuffixState);
        if (Created == nullptr) goto RESTART;
        FoundSuccessor = OffsetOf(Created);
      }
      // Full order is reached again: states added below point to the real context, so the byte
      // just stored is taken back.
      if (--OrderFall == 0) {
        Successor = FoundSuccessor;
        Memory.Text -= (MaxContext != MinContext);
      }
    } else {
      FoundState->SetSuccessor(Successor);
      FoundSuccessor = OffsetOf(MinContext);
    }

    // Add the symbol to every context that escaped, from the longest down to MinContext.
    const uint32_t Ns = Context->NumStats();
    const uint32_t S0 = Context->SummFreq() - Ns - (Freq - 1);
    for (PpmContext* Longer = MaxContext; Longer != Context; Longer = ContextAt(Longer->Suffix())) {
      const uint32_t Ns1 = Longer->NumStats();
      if (Ns1 != 1) {
        // Two states share a unit, so an even count is full: 4 states need a third unit, while 5
        // leave a free place.
        if ((Ns1 & 1) == 0) {
          const uint32_t Stats = Memory.ExpandUnits(Longer->Stats(), Ns1 >> 1);
          if (Stats == 0) goto RESTART;
          Longer->SetStats(Stats);
        }
        // A context with far fewer symbols than MinContext gets a larger escape share: Ns1 2, Ns
        // 10 and SummFreq 12 add 3.
        Longer->SetSummFreq(Longer->SummFreq() + (2 * Ns1 < Ns) +
                            2 * ((4 * Ns1 <= Ns) & (Longer->SummFreq() <= 8 * Ns1)));
      } else {
        const uint32_t Stats = Memory.AllocUnits(1);
        if (Stats == 0) goto RESTART;
        PpmState* First = StateAt(Stats);
        *First = *Longer->OneState();
        Longer->SetStats(Stats);
        First->Freq = First->Freq < PPM_MAX_FREQ / 4 - 1 ? uint8_t(First->Freq * 2)
                                                         : uint8_t(PPM_MAX_FREQ - 4);
        Longer->SetSummFreq(First->Freq + InitEsc + (Ns > 3));
      }
      // The new symbol's frequency follows its share in MinContext. Freq 3, S0 20 and SummFreq 10
      // give Cf 96 and Sf 30, hence 2; Freq 20 gives 640, hence 7.
      uint32_t Cf = 2 * Freq * (Longer->SummFreq() + 6);
      const uint32_t Sf = S0 + Longer->SummFreq();
      if (Cf < 6 * Sf) {
        Cf = 1 + (Cf > Sf) + (Cf >= 4 * Sf);
        Longer->SetSummFreq(Longer->SummFreq() + 3);
      } else {
        Cf = 4 + (Cf >= 9 * Sf) + (Cf >= 12 * Sf) + (Cf >= 15 * Sf);
        Longer->SetSummFreq(Longer->SummFreq() + Cf);
      }
      PpmState* Added = StatsOf(Longer) + Ns1;
      Added->SetSuccessor(Successor);
      Added->Symbol = Symbol;
      Added->Freq = uint8_t(Cf);
      Longer->SetNumStats(Ns1 + 1);
    }
    MaxContext = MinContext = ContextAt(FoundSuccessor);
    return;
  }

RESTART:
  // Drops the half-finished update with everything learnt, leaving a complete root context for the
  // next symbol.
  RestartModel();
  Restarts++;
}
