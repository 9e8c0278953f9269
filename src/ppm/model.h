#pragma once
// The PPM context model (variant H): contexts with binary contexts, secondary escape estimation
// and information inheritance, in the memory of a PpmSubAllocator, restarting when that memory
// runs out. The decoder and the encoder share this one model and differ only in the range coder
// they drive it with: DecodeSymbol (ppm/model_decode.h) and EncodeSymbol (ppm/model_encode.h) are
// templates over the coder.
//
// Records in model memory (all references are 32-bit offsets, 0 is null):
//   state, 6 bytes:    symbol (u8), freq (u8), successor (ref)
//   context, 12 bytes: symbol count (u16), frequency total (u16), states (ref), suffix (ref);
//                      a context with one symbol keeps its state at +2 instead of the total and
//                      the states reference.
// A successor at or below the text top is a raw reference into the history (the context is not
// built yet); above it, it is a context.

#include "ppm/model_tables.h"
#include "ppm/sub_allocator.h"

#include <cstdint>
#include <cstring>

// The records are packed: state arrays have a 6-byte stride, and a context with one symbol keeps
// its state at +2. That state's successor overlays the context's states reference with the same
// type, and its symbol and freq overlay the frequency total with byte accesses, so the overlay
// never reads one type through another.
struct __attribute__((packed)) PpmState {
  uint8_t Symbol;
  uint8_t Freq;
  uint32_t SuccessorRef;

  uint32_t Successor() const { return SuccessorRef; }
  void SetSuccessor(uint32_t Value) { SuccessorRef = Value; }
};
static_assert(sizeof(PpmState) == 6);

struct __attribute__((packed)) PpmContext {
  uint16_t NumStatsField;
  uint16_t SummFreqField;
  uint32_t StatsRef;
  uint32_t SuffixRef;

  uint32_t NumStats() const { return NumStatsField; }
  void SetNumStats(uint32_t Value) { NumStatsField = uint16_t(Value); }
  uint32_t SummFreq() const { return SummFreqField; }
  void SetSummFreq(uint32_t Value) { SummFreqField = uint16_t(Value); }
  uint32_t Stats() const { return StatsRef; }
  void SetStats(uint32_t Value) { StatsRef = Value; }
  uint32_t Suffix() const { return SuffixRef; }
  void SetSuffix(uint32_t Value) { SuffixRef = Value; }
  PpmState* OneState() { return reinterpret_cast<PpmState*>(reinterpret_cast<uint8_t*>(this) + 2); }
};
static_assert(sizeof(PpmContext) == PPM_UNIT_SIZE);

// Secondary escape estimation: an adaptive estimate of the escape frequency.
struct PpmSee {
  uint16_t Summ;
  uint8_t Shift;
  uint8_t Count;

  void Init(uint32_t Value) {
    Shift = PPM_PERIOD_BITS - 4;
    Summ = uint16_t(Value << Shift);
    Count = 4;
  }
  uint32_t Mean() {
    const uint32_t Result = uint32_t(Summ >> Shift);
    Summ = uint16_t(Summ - Result);
    return Result + (Result == 0);
  }
  void Update() {
    if (Shift < PPM_PERIOD_BITS && --Count == 0) {
      Summ = uint16_t(Summ << 1);
      Count = uint8_t(3 << Shift++);
    }
  }
};

class PpmModel {
public:
  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Model memory: see PpmSubAllocator::Reserve. Reserving another size drops the model.
  [[nodiscard]] bool ReserveMemory(uint32_t Size);
  void ReleaseMemory();
  [[nodiscard]] bool HasMemory() const { return Memory.HasMemory(); }
  [[nodiscard]] uint32_t MemorySize() const { return Memory.MemorySize(); }
  // Exchanges the whole model, its memory included, with Other: a model one decoder built goes
  // on in another, exactly where it stood (its records hold offsets into its own memory).
  void SwapWith(PpmModel& Other);

  // Starts a new model of the given maximum order (2 to PPM_MAX_ORDER) in the reserved memory.
  void StartModel(int Order);
  // Whether the model has a current context to code the next symbol in. It has none before the
  // first start, after the end of the stream was coded (an escape past the shortest context) and
  // after a decoding failure in the middle of a symbol.
  [[nodiscard]] bool HasContext() const { return MinContext != nullptr; }
  [[nodiscard]] int MaxOrderOf() const { return MaxOrder; }
  // How often the model restarted because its memory ran out (for tests and benchmarks).
  [[nodiscard]] uint32_t RestartCount() const { return Restarts; }

  // Decodes one symbol with a coder providing
  //   uint32_t ScaleTo(uint32_t Total);  divides the range by Total and returns the quotient,
  //                                      the range of one count (0 when Total is too large)
  //   uint32_t Target() const;           where the code lies in the range: the count of the
  //                                      symbol is Target() / ScaleTo(Total)
  //   void Decode(uint32_t Start, uint32_t Size);  consumes an interval of counts
  //   int DecodeBinary(uint32_t Bound);  a binary context: 1 when the count is below Bound of
  //                                      2^14, 0 when not, -1 when damaged
  // Returns the symbol, or -1 when the data is damaged or the stream's end mark was decoded. A
  // count at or above its total is damage.
  template <class Decoder> [[nodiscard]] int DecodeSymbol(Decoder& Coder);

  // Encodes Symbol (0-255), or the end mark for -1, with a coder providing
  //   void Encode(uint32_t Start, uint32_t Size, uint32_t Total);
  //   void EncodeBinary(uint32_t Bound, bool Hit);
  template <class Encoder> void EncodeSymbol(Encoder& Coder, int Symbol);

private:
  PpmContext* ContextAt(uint32_t Offset) const {
    return reinterpret_cast<PpmContext*>(Memory.Base + Offset);
  }
  PpmState* StateAt(uint32_t Offset) const {
    return reinterpret_cast<PpmState*>(Memory.Base + Offset);
  }
  PpmState* StatsOf(const PpmContext* Context) const { return StateAt(Context->Stats()); }
  uint32_t OffsetOf(const void* Record) const {
    return uint32_t(static_cast<const uint8_t*>(Record) - Memory.Base);
  }

  // Where contexts can live: above the text area, not beyond the end of the model memory.
  bool IsContextOffset(uint32_t Offset) const {
    return Offset - Memory.Text - 1 < Memory.MemoryEnd() - Memory.Text;
  }
  bool AreStatsInMemory(const PpmContext* Context) const {
    const uint32_t Stats = Context->Stats();
    return Stats > Memory.Text && uint64_t(Stats) + 6 * uint64_t(Context->NumStats()) <=
                                      uint64_t(Memory.MemoryEnd()) + PPM_UNIT_SIZE;
  }

  // Starts loading the context a state leads to: the next step most likely reads it.
  void PrefetchSuccessor(const PpmState* State) const {
    __builtin_prefetch(Memory.Base + State->Successor());
  }

  static void SwapStates(PpmState* A, PpmState* B) {
    const PpmState Saved = *A;
    *A = *B;
    *B = Saved;
  }

  uint16_t& BinaryProbability(PpmContext* Context) {
    const PpmState* State = Context->OneState();
    HiBitsFlag = ppm_tables::HighBitsFlag(FoundState->Symbol);
    const uint32_t SuffixStats = ContextAt(Context->Suffix())->NumStats();
    return BinSumm[State->Freq - 1][PrevSuccess + ppm_tables::NS_TO_BS_INDEX[SuffixStats - 1] +
                                    HiBitsFlag + 2 * ppm_tables::HighBitsFlag(State->Symbol) +
                                    (RunLength < 0 ? 0x20 : 0)];
  }
  void BinaryHit(PpmState* State, uint16_t& Probability) {
    FoundState = State;
    State->Freq = uint8_t(State->Freq + (State->Freq < 128));
    Probability = uint16_t(Probability + PPM_INTERVAL - MeanOf(Probability));
    PrevSuccess = 1;
    AddToRunLength(1);
  }
  void BinaryEscape(PpmState* State, uint16_t& Probability) {
    Probability = uint16_t(Probability - MeanOf(Probability));
    InitEsc = ppm_tables::EXP_ESCAPE[Probability >> 10];
    NumMasked = 1;
    OpenAll();
    Open[State->Symbol] = 0;
    PrevSuccess = 0;
    FoundState = nullptr;
  }
  // The run counter wraps like a 32-bit register: a run of billions of hits must not overflow.
  void AddToRunLength(uint32_t Value) { RunLength = int(uint32_t(RunLength) + Value); }
  static uint32_t MeanOf(uint32_t Probability) {
    return (Probability + (1u << (PPM_PERIOD_BITS - 2))) >> PPM_PERIOD_BITS;
  }

  // The first state of a multi-symbol context was coded; Freq and Total as read before.
  void UpdateFirst(PpmContext* Context, PpmState* State, uint32_t Freq, uint32_t Total) {
    PrevSuccess = 2 * Freq > Total;
    AddToRunLength(PrevSuccess);
    FoundState = State;
    State->Freq = uint8_t(Freq + 4);
    Context->SetSummFreq(Total + 4);
    if (Freq + 4 > PPM_MAX_FREQ) Rescale();
  }
  // A later state of a multi-symbol context was coded without an escape.
  void UpdateLater(PpmContext* Context, PpmState* State) {
    FoundState = State;
    State->Freq = uint8_t(State->Freq + 4);
    Context->SetSummFreq(Context->SummFreq() + 4);
    if (State[0].Freq > State[-1].Freq) {
      SwapStates(State, State - 1);
      FoundState = --State;
      if (State->Freq > PPM_MAX_FREQ) Rescale();
    }
  }
  // A state was coded after escapes, in a context with masked symbols.
  void UpdateMasked(PpmContext* Context, PpmState* State) {
    FoundState = State;
    State->Freq = uint8_t(State->Freq + 4);
    Context->SetSummFreq(Context->SummFreq() + 4);
    if (State->Freq > PPM_MAX_FREQ) Rescale();
    RunLength = InitRL;
  }
  // The symbols excluded after escapes while one symbol is coded: Open is 0xFF for a symbol that
  // can still be coded and 0 for one masked. The first escape of a symbol opens all.
  void OpenAll() { std::memset(Open, 0xFF, sizeof(Open)); }
  void MaskAll(PpmContext* Context) {
    PpmState* State = StatsOf(Context);
    for (uint32_t I = Context->NumStats(); I != 0; I--, State++)
      Open[State->Symbol] = 0;
  }
  // Chooses the escape estimate of a context with masked symbols.
  PpmSee* MakeEscFreq(PpmContext* Context, uint32_t& EscFreq) {
    const uint32_t NumStats = Context->NumStats();
    if (NumStats == 256) {
      EscFreq = 1;
      return &DummySee;
    }
    const uint32_t NonMasked = NumStats - NumMasked;
    const int SuffixStats = int(ContextAt(Context->Suffix())->NumStats());
    PpmSee* See = &Sees[ppm_tables::NS_TO_INDEX[NonMasked - 1]][0];
    See += (int(NonMasked) < SuffixStats - int(NumStats)) +
           2 * (Context->SummFreq() < 11 * NumStats) + 4 * (NumMasked > NonMasked) + HiBitsFlag;
    EscFreq = See->Mean();
    return See;
  }
  // After a symbol: follow its successor or update the model.
  void NextContext() {
    const uint32_t Successor = FoundState->Successor();
    if (OrderFall == 0 && Successor > Memory.Text) {
      MinContext = MaxContext = ContextAt(Successor);
      return;
    }
    UpdateModel();
  }

  void RestartModel();
  void Rescale();
  PpmContext* CreateSuccessors(bool Skip, PpmState* SuffixState);
  void UpdateModel();

  PpmSubAllocator Memory;
  PpmContext* MinContext = nullptr;
  PpmContext* MaxContext = nullptr;
  PpmState* FoundState = nullptr;
  uint32_t NumMasked = 0;
  uint32_t InitEsc = 0;
  int OrderFall = 0;
  int RunLength = 0;
  int InitRL = 0;
  int MaxOrder = 0;
  uint32_t PrevSuccess = 0;
  uint32_t HiBitsFlag = 0;
  uint32_t Restarts = 0;
  uint8_t Open[256] = {};
  uint16_t BinSumm[128][64] = {};
  PpmSee Sees[25][16] = {};
  PpmSee DummySee = {};
};
