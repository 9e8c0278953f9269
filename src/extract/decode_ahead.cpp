#include "extract/decode_ahead.h"

#include "archive/archive_reader.h"
#include "archive/block_format.h"
#include "base/crc32.h"
#include "base/heap.h"
#include "base/report_sink.h"
#include "base/system.h"
#include "base/thread.h"
#include "extract/data_pipe.h"
#include "fs/file.h"
#include "unpack/unpacker.h"

#include <cstring>
#include <new>

namespace {

// One entry to decode, in archive order.
struct AheadJob {
  int64_t BlockStart = 0;
  int64_t DataStart = 0;
  uint64_t PackedSize = 0;
  uint64_t UnpackedSize = 0;
  uint32_t DataCrc = 0;
  uint8_t UnpackVersion = 0;
  enum : uint8_t { WAITING, RUNNING, DONE } Progress = WAITING;
  // Set by its thread: decoded to its end with its size and CRC.
  bool Complete = false;
  // Dropped while its thread decodes it: the thread's reads fail from now on, so that the
  // decoding ends soon.
  bool Cut = false;
  // Given when the job is queued.
  uint8_t* Data = nullptr;
  size_t Capacity = 0;
  // The CRC the pipe keeps, over the decoded bytes.
  uint32_t Crc = 0;
  // PPM model memory its thread claimed (from State.ModelBudget).
  uint64_t ModelClaim = 0;
  // Packed bytes its thread has read, for the progress of an extraction that waits for it.
  uint64_t PackedDone = 0;
};

// A thread's source and target: the entry's packed bytes from the thread's own copy of the
// archive, its unpacked bytes into the job's buffer.
class AheadIo final : public UnpackIo {
public:
  void Start(FileObject& From, AheadJob& To) {
    Source = &From;
    Job = &To;
    PackedLeft = To.PackedSize;
    Target = To.Data;
    Room = To.UnpackedSize;
    Written = 0;
    Overflow = false;
    Crc = 0xFFFFFFFF;
  }
  int32_t ReadPacked(uint8_t* Data, int32_t Count) override;
  void WriteUnpacked(const uint8_t* Data, size_t Count) override {
    if (Count > Room - Written) {
      Overflow = true;
      return;
    }
    std::memcpy(Target + Written, Data, Count);
    Crc = Crc32(Crc, Data, Count);
    Written += Count;
  }

  FileObject* Source = nullptr;
  AheadJob* Job = nullptr;
  uint64_t PackedLeft = 0;
  uint8_t* Target = nullptr;
  uint64_t Room = 0;
  uint64_t Written = 0;
  bool Overflow = false;
  uint32_t Crc = 0xFFFFFFFF;
};

struct AheadWorker final : PpmMemoryGate {
  AheadWorker() : Decoder(&Io) {}
  [[nodiscard]] bool ClaimModelMemory(uint32_t Size) override;
  AheadIo Io;
  Unpacker Decoder;
  FileObject Archive;
  // Set by the thread itself, under the lock.
  uint64_t Thread = 0;
};

constexpr uint32_t MAX_JOBS = 2 * MAX_AHEAD_WORKERS + 2;
// How often an extraction that waits for a thread looks at the user's cancel.
constexpr uint32_t WAIT_POLL_MS = 50;

// The jobs' buffers, kept for the next jobs: memory the system hands out new costs a page
// fault and a clearing for every page at its first use, about as much as decoding into it.
// Used by the extraction's thread only.
class BufferPool {
public:
  // A buffer of at least Size bytes and its Capacity; null when none can be had.
  uint8_t* Take(size_t Size, size_t& Capacity) {
    uint32_t Best = COUNT;
    for (uint32_t I = 0; I < Kept; I++)
      if (Sizes[I] >= Size && (Best == COUNT || Sizes[I] < Sizes[Best])) Best = I;
    if (Best == COUNT) {
      Capacity = Size;
      return static_cast<uint8_t*>(AllocateMemory(Size));
    }
    uint8_t* Data = Buffers[Best];
    Capacity = Sizes[Best];
    Held -= Capacity;
    Kept--;
    Buffers[Best] = Buffers[Kept];
    Sizes[Best] = Sizes[Kept];
    return Data;
  }
  void Give(uint8_t* Data, size_t Capacity) {
    if (Data == nullptr) return;
    if (Kept == COUNT || Held + Capacity > AHEAD_BUDGET) {
      FreeMemory(Data);
      return;
    }
    Buffers[Kept] = Data;
    Sizes[Kept++] = Capacity;
    Held += Capacity;
  }
  void FreeAll() {
    for (uint32_t I = 0; I < Kept; I++)
      FreeMemory(Buffers[I]);
    Kept = 0;
    Held = 0;
  }

private:
  static constexpr uint32_t COUNT = MAX_JOBS;
  uint8_t* Buffers[COUNT] = {};
  size_t Sizes[COUNT] = {};
  uint32_t Kept = 0;
  size_t Held = 0;
};

struct AheadState {
  Monitor Lock;
  bool Started = false;
  // Guarded by Lock from here on.
  bool Active = false;
  AheadJob Jobs[MAX_JOBS];
  // The PPM model each job's entry leaves, for the extraction's decoder to go on with (by the
  // jobs' places, allocated with the threads: the program file need not hold their zeros).
  PpmModel* Models = nullptr;
  uint64_t ModelsClaimed = 0;
  uint64_t ModelBudget = 0;
  uint32_t First = 0;
  uint32_t Count = 0;
  // Only the extraction's thread uses the rest.
  uint64_t Held = 0; // unpacked bytes of the queued jobs
  bool Taken = false;
  ArchiveReader* Scout = nullptr;
  bool ScoutDone = true;
  AheadWorker* Workers[MAX_AHEAD_WORKERS] = {};
  uint32_t WorkerCount = 0;
  // Threads that take jobs: a thread that met a memory failure no longer does.
  uint32_t LiveWorkers = 0;
  // The next job's thread meets a memory failure as it starts (tests).
  bool FailNext = false;
  uint32_t TakenCount = 0;
  bool Steals = true;
  BufferPool Pool;
};

AheadState State;

int32_t AheadIo::ReadPacked(uint8_t* Data, int32_t Count) {
  State.Lock.Enter();
  const bool Cut = Job->Cut;
  Job->PackedDone = Job->PackedSize - PackedLeft;
  State.Lock.Leave();
  if (Cut) return -1;
  const int32_t Want = PackedLeft < uint64_t(Count) ? int32_t(PackedLeft) : Count;
  const int32_t Got = Want > 0 ? Source->Read(Data, Want) : 0;
  if (Got < 0) return -1;
  PackedLeft -= uint64_t(Got);
  return Got;
}

bool AheadWorker::ClaimModelMemory(uint32_t Size) {
  State.Lock.Enter();
  const bool Room = State.ModelsClaimed + Size <= State.ModelBudget;
  if (Room) {
    State.ModelsClaimed += Size;
    Io.Job->ModelClaim += Size;
  }
  State.Lock.Leave();
  return Room;
}

// Lock held. The first job no thread has started.
AheadJob* FirstWaiting() {
  if (!State.Active) return nullptr;
  for (uint32_t I = 0; I < State.Count; I++) {
    AheadJob& Job = State.Jobs[(State.First + I) % MAX_JOBS];
    if (Job.Progress == AheadJob::WAITING) return &Job;
  }
  return nullptr;
}

// The worker's decoder holds no PPM model between jobs, so that an entry that continues the
// model of an entry before it fails here and is left to the extraction, whose decoder holds
// that model. Model keeps the model a completed entry leaves.
void Decode(AheadWorker& Worker, AheadJob& Job, PpmModel& Model) {
  if (!Worker.Archive.Seek(Job.DataStart, SEEK_FROM_BEGIN)) return;
  Worker.Io.Start(Worker.Archive, Job);
  Worker.Decoder.SetTargetSize(int64_t(Job.UnpackedSize));
  Worker.Decoder.DecodeFile(Job.UnpackVersion, false);
  Job.Complete = Worker.Decoder.GetLastEnd() == UNPACK_END_OF_ENTRY && !Worker.Io.Overflow &&
                 Worker.Io.Written == Job.UnpackedSize && Worker.Io.Crc == ~Job.DataCrc;
  Job.Crc = Worker.Io.Crc;
  if (Job.Complete && Worker.Decoder.HasPpmModel()) Worker.Decoder.SwapPpmModel(Model);
  Worker.Decoder.FreePpmModel();
}

void WorkerMain(void* Raw) {
  AheadWorker& Worker = *static_cast<AheadWorker*>(Raw);
  State.Lock.Enter();
  Worker.Thread = CurrentThreadId();
  for (;;) {
    AheadJob* Job = FirstWaiting();
    if (Job == nullptr) {
      State.Lock.Wait();
      continue;
    }
    Job->Progress = AheadJob::RUNNING;
    const bool Fail = State.FailNext;
    State.FailNext = false;
    State.Lock.Leave();
    if (Fail) {
      Worker.Io.Job = Job;
      ReportMemoryError();
    }
    Decode(Worker, *Job, State.Models[Job - State.Jobs]);
    State.Lock.Enter();
    Job->Progress = AheadJob::DONE;
    State.Lock.WakeAll();
  }
}

// A memory failure on one of the threads: its job fails, so that the extraction decodes the
// entry itself (and meets the shortage there, where it can report it), and the thread, whose
// decoder it left halfway, stops for good. On any other thread this returns.
void AbandonAfterMemoryFailure() {
  const uint64_t Me = CurrentThreadId();
  State.Lock.Enter();
  for (uint32_t I = 0; I < State.WorkerCount; I++) {
    AheadWorker& Worker = *State.Workers[I];
    if (Worker.Thread != Me) continue;
    State.LiveWorkers--;
    if (Worker.Io.Job != nullptr && Worker.Io.Job->Progress == AheadJob::RUNNING) {
      Worker.Io.Job->Complete = false;
      Worker.Io.Job->Progress = AheadJob::DONE;
    }
    State.Lock.WakeAll();
    for (;;)
      State.Lock.Wait();
  }
  State.Lock.Leave();
}

// Lock held: drops the first job, waiting while its thread decodes it.
void DropFirst() {
  AheadJob& Job = State.Jobs[State.First];
  Job.Cut = true;
  while (Job.Progress == AheadJob::RUNNING)
    State.Lock.Wait();
  State.Pool.Give(Job.Data, Job.Capacity);
  State.Held -= Job.UnpackedSize;
  State.Models[State.First].ReleaseMemory();
  State.ModelsClaimed -= Job.ModelClaim;
  Job = AheadJob();
  State.First = (State.First + 1) % MAX_JOBS;
  State.Count--;
}

// Lock held: every job is dropped, those in progress cut short.
void DropAll() {
  for (uint32_t I = 0; I < State.Count; I++)
    State.Jobs[(State.First + I) % MAX_JOBS].Cut = true;
  while (State.Count > 0)
    DropFirst();
}

// Stops the threads' work before a run's end closes the files they read.
void StopAtRunEnd() {
  State.Lock.Enter();
  State.Active = false;
  DropAll();
  State.Lock.Leave();
}

bool TakesPart(const ArchiveReader& Scout) {
  const EntryHeader& H = Scout.FileHeader;
  constexpr uint16_t EXCLUDED = FILE_SPLIT_BEFORE | FILE_SPLIT_AFTER | FILE_ENCRYPTED | FILE_SOLID;
  return (H.Flags & EXCLUDED) == 0 && !Scout.IsFolderEntry() && !Scout.IsLabelEntry() &&
         H.Method > METHOD_STORED && H.Method <= METHOD_BEST &&
         (H.UnpackVersion == UNPACK_VERSION_29 || H.UnpackVersion == UNPACK_VERSION_36) &&
         H.UnpackedSize >= AHEAD_MIN_SIZE && H.UnpackedSize <= AHEAD_BUDGET &&
         H.PackedSize <= uint64_t(Scout.NextBlockStart);
}

// Reads the headers after the last one queued until the queue or the budget is full.
void Refill() {
  ArchiveReader& Scout = *State.Scout;
  while (!State.ScoutDone && State.Count < MAX_JOBS) {
    const int64_t At = Scout.Tell();
    if (Scout.ReadBlockHeader() == 0 || Scout.BrokenHeader || Scout.CurrentBlockType == END_BLOCK) {
      State.ScoutDone = true;
      break;
    }
    if (Scout.CurrentBlockType == FILE_BLOCK) {
      const EntryHeader& H = Scout.FileHeader;
      if ((H.Flags & FILE_SOLID) != 0) {
        // This entry goes on from the state the one before leaves in the extraction's own
        // decoder, so that one must be decoded there: nothing from here on is taken.
        State.Lock.Enter();
        DropAll();
        State.Lock.Leave();
        State.ScoutDone = true;
        break;
      }
      if (TakesPart(Scout)) {
        if (State.Held + H.UnpackedSize > AHEAD_BUDGET) {
          (void)Scout.Seek(At, SEEK_FROM_BEGIN); // read again once there is room
          break;
        }
        size_t Capacity = 0;
        uint8_t* Data = State.Pool.Take(size_t(H.UnpackedSize), Capacity);
        if (Data == nullptr) {
          State.ScoutDone = true;
          break;
        }
        State.Lock.Enter();
        AheadJob& Job = State.Jobs[(State.First + State.Count) % MAX_JOBS];
        Job = AheadJob();
        Job.Data = Data;
        Job.Capacity = Capacity;
        Job.BlockStart = Scout.BlockStart;
        Job.DataStart = Scout.NextBlockStart - int64_t(H.PackedSize);
        Job.PackedSize = H.PackedSize;
        Job.UnpackedSize = H.UnpackedSize;
        Job.DataCrc = H.DataCrc;
        Job.UnpackVersion = H.UnpackVersion;
        State.Count++;
        State.Held += H.UnpackedSize;
        State.Lock.WakeAll();
        State.Lock.Leave();
      }
    }
    Scout.SkipToNextBlock();
  }
}

// The threads and their decoders, once. False when the memory for them cannot be had.
bool StartWorkers() {
  if (State.Started) return State.WorkerCount > 0;
  State.Started = true;
  State.Lock.Create();
  PrepareCrc32();
  RegisterStopBackgroundWork(StopAtRunEnd);
  RegisterBackgroundMemoryFailure(AbandonAfterMemoryFailure);
  const uint64_t Physical = PhysicalMemorySize();
  const uint64_t Share = Physical / AHEAD_MODEL_SHARE_OF_MEMORY;
  State.ModelBudget = Physical == 0 || Share > AHEAD_MODEL_BUDGET ? AHEAD_MODEL_BUDGET : Share;
  State.Models = new (std::nothrow) PpmModel[MAX_JOBS];
  if (State.Models == nullptr) return false;
  const uint32_t Processors = ProcessorCount();
  const uint32_t Wanted = Processors - 1 < MAX_AHEAD_WORKERS ? Processors - 1 : MAX_AHEAD_WORKERS;
  for (uint32_t I = 0; I < Wanted; I++) {
    // The decoder's window and buffers would end the run where they cannot be had: their
    // memory is asked for first, and given back.
    void* Probe = AllocateMemory(2 * WINDOW_SIZE);
    if (Probe == nullptr) break;
    FreeMemory(Probe);
    auto* Worker = new (std::nothrow) AheadWorker;
    if (Worker == nullptr) break;
    Worker->Decoder.Init();
    Worker->Decoder.ReserveFilterMemory();
    Worker->Decoder.SetPpmMemoryGate(Worker);
    Worker->Archive.ReportErrors = false;
    if (!StartThread(WorkerMain, Worker)) {
      delete Worker;
      break;
    }
    State.Workers[State.WorkerCount++] = Worker;
    State.LiveWorkers++;
  }
  return State.WorkerCount > 0;
}

} // namespace

void BeginDecodeAhead(const ArchiveReader& Reader, ArchiveOptions& Options, const char* Name,
                      const WideChar* NameW) {
  EndDecodeAhead();
  if (Reader.IsSolid || Reader.HeadersEncrypted || Reader.BrokenHeader ||
      (Reader.MainHeader.Flags & MAIN_VOLUME) != 0 || ProcessorCount() < 2 || !StartWorkers())
    return;
  auto* Scout = new (std::nothrow) ArchiveReader(&Options);
  if (Scout == nullptr) return;
  Scout->Silent = true;
  Scout->ReportErrors = false;
  if (!Scout->Open(Name, NameW) || !Scout->RecognizeArchive(true) || Scout->IsSolid ||
      Scout->HeadersEncrypted || !Scout->Seek(Reader.NextBlockStart, SEEK_FROM_BEGIN)) {
    delete Scout;
    return;
  }
  for (uint32_t I = 0; I < State.WorkerCount; I++) {
    FileObject& Copy = State.Workers[I]->Archive;
    if (!Copy.Open(Name, NameW)) {
      for (uint32_t J = 0; J < I; J++)
        State.Workers[J]->Archive.Close();
      delete Scout;
      return;
    }
  }
  State.Scout = Scout;
  State.ScoutDone = false;
  State.Lock.Enter();
  State.Active = true;
  State.Lock.Leave();
  Refill();
}

bool TakeDecodedEntry(int64_t BlockStart, const EntryHeader& Header, Unpacker& Decoder,
                      DataPipe& Pipe, const uint8_t*& Data, size_t& Size, uint32_t& Crc) {
  if (State.Scout == nullptr) return false;
  State.Lock.Enter();
  while (State.Count > 0 && State.Jobs[State.First].BlockStart < BlockStart)
    DropFirst();
  bool Ready = false;
  if (State.Count > 0 && State.Jobs[State.First].BlockStart == BlockStart) {
    AheadJob& Job = State.Jobs[State.First];
    const bool Same = Job.PackedSize == Header.PackedSize &&
                      Job.UnpackedSize == Header.UnpackedSize && Job.DataCrc == Header.DataCrc;
    // A job no thread has started is decoded here: that is quicker than waiting for a thread.
    if (Same && (Job.Progress != AheadJob::WAITING || (!State.Steals && State.LiveWorkers > 0))) {
      // A long wait (a large PPM entry) shows its progress and may be cancelled. A cancel
      // ends the run from here, and the run's end takes the lock itself.
      while (Job.Progress != AheadJob::DONE) {
        State.Lock.WaitFor(WAIT_POLL_MS);
        if (Job.Progress == AheadJob::DONE) break;
        const uint64_t PackedDone = Job.PackedDone;
        State.Lock.Leave();
        Pipe.WaitingForDecoded(PackedDone);
        State.Lock.Enter();
      }
      Ready = Job.Complete;
    }
    if (Ready) {
      Data = Job.Data;
      Size = size_t(Job.UnpackedSize);
      Crc = Job.Crc;
      // As if the extraction had decoded the entry: a later entry may continue this model.
      PpmModel& Model = State.Models[State.First];
      if (Model.HasMemory()) Decoder.SwapPpmModel(Model);
      State.Taken = true;
      State.TakenCount++;
    } else {
      DropFirst();
    }
  }
  State.Lock.Leave();
  if (!Ready) Refill();
  return Ready;
}

void ReleaseDecodedEntry() {
  if (!State.Taken) return;
  State.Taken = false;
  State.Lock.Enter();
  DropFirst();
  State.Lock.Leave();
  Refill();
}

void EndDecodeAhead() {
  if (State.Scout == nullptr) return;
  State.Lock.Enter();
  State.Active = false;
  DropAll();
  State.Lock.Leave();
  State.Taken = false;
  for (uint32_t I = 0; I < State.WorkerCount; I++)
    State.Workers[I]->Archive.Close();
  delete State.Scout;
  State.Scout = nullptr;
  State.ScoutDone = true;
  State.Pool.FreeAll();
}

uint32_t DecodedAheadCount() {
  return State.TakenCount;
}

void FailNextAheadJob() {
  if (!State.Started) {
    State.FailNext = true; // no thread yet
    return;
  }
  State.Lock.Enter();
  State.FailNext = true;
  State.Lock.Leave();
}

void SetDecodeAheadSteals(bool Steals) {
  State.Steals = Steals;
}
