// Binary files: a window of 64 KiB per open file reads ahead and writes behind, so that
// the program's transfers of 4096 and 255 bytes do not each cost a system call. A file over
// memory goes through the same window and stage; only its reads and writes at the bottom
// (ReadOnce, WriteOut) touch the memory instead of a handle.

#include "dos/host_services.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace host;

// Reads ahead and writes behind, so that the program's small transfers do not each cost a
// system call. Window is a run of the file's bytes starting at WinStart; the written part
// not yet handed to the system is [DirtyFrom, DirtyTo) of it.
struct HostFile {
  static constexpr std::size_t BufferSize = 65536;
  int Fd = -1;
  int Spooler = -1; // the print spooler behind a printer device
  bool CanWrite = false;
  bool Seekable = true;
  std::int64_t Pos = 0;
  std::int64_t Size = 0; // unflushed writes included
  std::int64_t WinStart = 0;
  std::size_t WinLen = 0;
  std::size_t DirtyFrom = 0;
  std::size_t DirtyTo = 0;
  bool ReadAhead = false; // once the first read has been served
  // A regular file, and how many bytes it holds on the host: past them, a block of zeros
  // need not be written, since a hole reads as zeros.
  bool Regular = false;
  std::int64_t HostEnd = 0;
  bool Sparse = false; // it had holes when it was opened
  std::string Held;    // the host path of a held file still under its own name
  // A file over memory: Bytes to read, or Buffer, which holds what is written to it.
  bool InMemory = false;
  bool MemoryOpen = false;
  std::string_view Bytes;
  std::string* Buffer = nullptr;
  HostFile* NextOpen = nullptr;
  HostFile* PrevOpen = nullptr;
  char Window[BufferSize];
};

namespace {

HostFile* OpenFiles = nullptr;

std::string_view MemoryBytes(const HostFile& H) {
  return H.Buffer != nullptr ? std::string_view(*H.Buffer) : H.Bytes;
}

constexpr std::size_t HoleBlock = 4096;

// Reads and writes of a window or more go straight between the caller's bytes and
// the system: through the window, every byte would be copied once more.
constexpr std::size_t DirectSize = HostFile::BufferSize;

bool AllZeros(const char* Data, std::size_t Count) {
  return Data[0] == 0 && std::memcmp(Data, Data + 1, Count - 1) == 0;
}

// Writes Count bytes at Offset of a regular file, leaving as holes the zeros that lie past
// what the file holds, block by block of the file (a hole reads as zeros to the byte), so
// that gigabytes of nothing (a sparse file copied) cost no writes; the file is made as long
// as the bytes written.
int WriteRegular(HostFile& H, std::int64_t Offset, const char* Data, std::size_t Count) {
  std::size_t Done = 0, Due = 0; // bytes from Due to Done are still to be written
  while (Done < Count) {
    const std::int64_t At = Offset + static_cast<std::int64_t>(Done);
    const std::size_t N =
        std::min(Count - Done,
                 HoleBlock - static_cast<std::size_t>(At % static_cast<std::int64_t>(HoleBlock)));
    if (At >= H.HostEnd && AllZeros(Data + Done, N)) {
      if (Done > Due) {
        if (int Code = WriteAll(H.Fd, true, Offset + static_cast<std::int64_t>(Due), Data + Due,
                                Done - Due))
          return Code;
      }
      Due = Done + N;
    }
    Done += N;
  }
  const std::int64_t End = Offset + static_cast<std::int64_t>(Count);
  if (Count > Due) {
    if (int Code =
            WriteAll(H.Fd, true, Offset + static_cast<std::int64_t>(Due), Data + Due, Count - Due))
      return Code;
  } else if (End > H.HostEnd && ftruncate(H.Fd, End) != 0) {
    return DosCode(errno, DiskWriteError);
  }
  H.HostEnd = std::max(H.HostEnd, End);
  return 0;
}

// Writes all Count bytes at Offset; a buffer grows to take them (a gap reads as zeros).
int WriteOut(HostFile& H, std::int64_t Offset, const char* Data, std::size_t Count) {
  if (!H.InMemory && H.Regular)
    return WriteRegular(H, Offset, Data, Count);
  if (!H.InMemory)
    return WriteAll(H.Fd, H.Seekable, Offset, Data, Count);
  std::string& B = *H.Buffer;
  const auto At = static_cast<std::size_t>(Offset);
  if (B.size() < At + Count)
    B.resize(At + Count);
  std::memcpy(B.data() + At, Data, Count);
  return 0;
}

// The copy service's stage: bytes of one input, read in transfers that grow to its size, of
// which [From, To) have been taken for the output and not yet handed to it. Each byte of a
// copy is thus read once into it and written once out of it, in large transfers, however
// small the program's blocks are.
struct CopyStage {
  static constexpr std::size_t Size = 1 << 20;
  // The transfers double from this size on, so that a small section is not paid for with
  // a large read, nor its memory touched.
  static constexpr std::size_t FirstRead = 65536;
  HostFile* In = nullptr;
  std::int64_t InAt = 0; // the input position of Held[0]
  std::size_t Len = 0;   // bytes of the input held
  std::size_t Want = FirstRead;
  HostFile* Out = nullptr;
  std::int64_t OutAt = 0; // the output position of Held[From]
  std::size_t From = 0;
  std::size_t To = 0;
  char* Held = Space; // the bytes held, placed in Space for the pages they copy between
  alignas(4096) char Space[Size + 4096];
};

CopyStage Stage;

// Hands the bytes taken from the stage to their output; a failure drops them, as a window
// does.
int SettleStage() {
  if (Stage.To <= Stage.From)
    return 0;
  int Code = WriteOut(*Stage.Out, Stage.OutAt, Stage.Held + Stage.From, Stage.To - Stage.From);
  Stage.OutAt += static_cast<std::int64_t>(Stage.To - Stage.From);
  Stage.From = Stage.To;
  return Code;
}

// The stage must not keep bytes of an input that is written to or closed.
int LeaveStage(const HostFile& H) {
  int Code = 0;
  if (&H == Stage.In || &H == Stage.Out)
    Code = SettleStage();
  if (&H == Stage.In) {
    Stage.In = nullptr;
    Stage.Len = 0;
  }
  if (&H == Stage.Out)
    Stage.Out = nullptr;
  return Code;
}

// One read; 0 at the end of the file, or when the interrupt key stops a blocked read.
std::size_t ReadOnce(HostFile& H, std::int64_t Offset, char* Data, std::size_t Count, int& Code) {
  if (H.InMemory) {
    const std::string_view All = MemoryBytes(H);
    if (Offset < 0 || static_cast<std::uint64_t>(Offset) >= All.size())
      return 0;
    const std::size_t N = std::min(Count, All.size() - static_cast<std::size_t>(Offset));
    std::memcpy(Data, All.data() + Offset, N);
    return N;
  }
  // In a file with holes, a hole reads as zeros without a read, so that gigabytes of nothing
  // cost no pages; at the end, or where the system cannot tell, the read tells.
  if (H.Sparse && Count > 0) {
    const off_t Next = lseek(H.Fd, Offset, SEEK_DATA);
    if (Next > Offset) {
      const std::size_t N = std::min(Count, static_cast<std::size_t>(Next - Offset));
      std::memset(Data, 0, N);
      return N;
    }
  }
  for (;;) {
    ssize_t N = H.Seekable ? pread(H.Fd, Data, Count, Offset) : read(H.Fd, Data, Count);
    if (N >= 0)
      return static_cast<std::size_t>(N);
    if (errno != EINTR) {
      Code = DosCode(errno, HardwareFault);
      return 0;
    }
    if (BreakPending())
      return 0;
  }
}

int FlushWindow(HostFile& H) {
  // Bytes copied into the file come before what its window received after them.
  if (&H == Stage.Out) {
    if (int Code = SettleStage())
      return Code;
  }
  if (H.DirtyTo <= H.DirtyFrom)
    return 0;
  int Code = WriteOut(H, H.WinStart + static_cast<std::int64_t>(H.DirtyFrom),
                      H.Window + H.DirtyFrom, H.DirtyTo - H.DirtyFrom);
  H.DirtyFrom = H.DirtyTo = 0;
  if (Code != 0)
    H.WinLen = 0; // what did not reach the file must not be read back
  return Code;
}

std::int64_t WindowEnd(const HostFile& H) {
  return H.WinStart + static_cast<std::int64_t>(H.WinLen);
}

// Reads from the position on; returns how many bytes arrived, leaving any error in Code.
std::size_t ReadBytes(HostFile& H, char* Data, std::size_t Count, int& Code) {
  std::size_t Got = 0;
  while (Got < Count) {
    if (H.Pos >= H.WinStart && H.Pos < WindowEnd(H)) {
      std::size_t From = static_cast<std::size_t>(H.Pos - H.WinStart);
      std::size_t N = std::min(Count - Got, H.WinLen - From);
      std::memcpy(Data + Got, H.Window + From, N);
      Got += N;
      H.Pos += static_cast<std::int64_t>(N);
      continue;
    }
    if ((Code = FlushWindow(H)) != 0)
      return Got;
    H.WinStart = H.Pos;
    if (Count - Got >= DirectSize && H.Seekable) {
      H.WinLen = 0;
      H.ReadAhead = true;
      const std::size_t N = ReadOnce(H, H.Pos, Data + Got, Count - Got, Code);
      Got += N;
      H.Pos += static_cast<std::int64_t>(N);
      H.WinStart = H.Pos;
      H.Size = std::max(H.Size, H.Pos);
      if (N > 0)
        continue;
      struct stat St;
      if (Code == 0 && !H.InMemory && H.Pos < H.Size && fstat(H.Fd, &St) == 0 &&
          S_ISREG(St.st_mode))
        H.Size = St.st_size;
      return Got;
    }
    // The first read takes what it asks for (a header of 30 bytes is all that a report
    // needs); the reads after it fill the window up to a multiple of its size, since
    // they stream, and whole pages are copied fastest.
    std::size_t Want = HostFile::BufferSize;
    if (!H.ReadAhead)
      Want = std::min(Want, Count - Got);
    else if (H.Seekable)
      Want -= static_cast<std::size_t>(H.Pos % static_cast<std::int64_t>(HostFile::BufferSize));
    H.ReadAhead = true;
    H.WinLen = ReadOnce(H, H.Pos, H.Window, Want, Code);
    H.Size = std::max(H.Size, WindowEnd(H));
    if (H.WinLen == 0) {
      // Nothing where the size promised more: the file got shorter since it was opened,
      // and the at-end test must see its new end, or a reader that loops until then
      // never stops.
      struct stat St;
      if (Code == 0 && !H.InMemory && H.Seekable && H.Pos < H.Size && fstat(H.Fd, &St) == 0 &&
          S_ISREG(St.st_mode))
        H.Size = St.st_size;
      return Got;
    }
  }
  return Got;
}

// Writes into the window; a window that cannot take the bytes is flushed and moved.
int WriteBytes(HostFile& H, const char* Data, std::size_t Count) {
  if (&H == Stage.In) {
    if (int Code = LeaveStage(H))
      return Code;
  }
  // After what the window holds.
  if (Count >= DirectSize && H.Seekable) {
    if (int Code = FlushWindow(H))
      return Code;
    if (int Code = WriteOut(H, H.Pos, Data, Count))
      return Code;
    H.Pos += static_cast<std::int64_t>(Count);
    H.Size = std::max(H.Size, H.Pos);
    H.WinStart = H.Pos;
    H.WinLen = 0;
    return 0;
  }
  while (Count > 0) {
    bool Fits = H.Pos >= H.WinStart && H.Pos <= WindowEnd(H) &&
                H.Pos < H.WinStart + static_cast<std::int64_t>(HostFile::BufferSize);
    if (!Fits) {
      if (int Code = FlushWindow(H))
        return Code;
      H.WinStart = H.Pos;
      H.WinLen = 0;
    }
    std::size_t From = static_cast<std::size_t>(H.Pos - H.WinStart);
    std::size_t N = std::min(Count, HostFile::BufferSize - From);
    std::memcpy(H.Window + From, Data, N);
    bool Clean = H.DirtyTo <= H.DirtyFrom;
    H.DirtyFrom = Clean ? From : std::min(H.DirtyFrom, From);
    H.DirtyTo = Clean ? From + N : std::max(H.DirtyTo, From + N);
    H.WinLen = std::max(H.WinLen, From + N);
    H.Pos += static_cast<std::int64_t>(N);
    H.Size = std::max(H.Size, H.Pos);
    Data += N;
    Count -= N;
  }
  return 0;
}

void ClearFile(HostFile& H) {
  H.Fd = -1;
  H.Spooler = -1;
  H.Pos = H.Size = H.WinStart = 0;
  H.WinLen = H.DirtyFrom = H.DirtyTo = 0;
  H.ReadAhead = false;
  H.Regular = false;
  H.HostEnd = 0;
  H.Sparse = false;
  H.Held.clear();
  H.MemoryOpen = false;
}

int CloseFile(HostFile& H) {
  int Code = LeaveStage(H);
  int Flushed = FlushWindow(H);
  Code = Code != 0 ? Code : Flushed;
  int Closed = H.InMemory ? 0 : CloseHost(H.Fd, H.Spooler);
  Unlink(OpenFiles, H);
  ClearFile(H);
  return Code != 0 ? Code : Closed;
}

HostFile* OpenOf(File& F) {
  return F.Host && (F.Host->Fd >= 0 || F.Host->MemoryOpen) ? F.Host.get() : nullptr;
}

bool InMemory(const File& F) {
  return F.Host && F.Host->InMemory;
}

// Opens a file over memory: bytes only for reading; a buffer emptied when it is created.
int OpenMemory(HostFile& H, OpenMode M) {
  if (H.Buffer == nullptr && M != OpenMode::Read)
    return AccessDenied;
  if (M == OpenMode::Create)
    H.Buffer->clear();
  H.Size = static_cast<std::int64_t>(MemoryBytes(H).size());
  H.MemoryOpen = true;
  return 0;
}

void OpenBinary(File& F, OpenMode M) {
  if (HostFile* H = OpenOf(F)) {
    if (int Code = CloseFile(*H))
      return Fail(Code);
  }
  if (!F.Host)
    F.Host = std::make_unique_for_overwrite<HostFile>();
  HostFile& H = *F.Host;
  ClearFile(H);
  if (H.InMemory) {
    if (int Code = OpenMemory(H, M))
      return Fail(Code);
    H.CanWrite = M != OpenMode::Read;
    H.Seekable = true;
    Link(OpenFiles, H);
    return;
  }
  HostInfo Info;
  if (int Code = OpenHost(F.Name, M, H.Fd, H.Spooler, Info)) {
    H.Fd = -1;
    return Fail(Code);
  }
  H.CanWrite = M != OpenMode::Read;
  // A regular file is seekable; anything else has to be asked.
  H.Seekable = Info.Regular || lseek(H.Fd, 0, SEEK_CUR) >= 0;
  H.Size = Info.Size;
  H.Regular = Info.Regular;
  H.HostEnd = Info.Size;
  H.Sparse = Info.Sparse;
  Link(OpenFiles, H);
}

// The file for an operation that needs it open, or null with the code left.
HostFile* Ready(File& F) {
  if (InOutRes != 0)
    return nullptr;
  HostFile* H = OpenOf(F);
  if (H == nullptr)
    Fail(FileNotOpen);
  return H;
}

void DoBlockRead(File& F, void* Buf, std::int32_t Count, std::int32_t& Result) {
  Result = 0;
  HostFile* H = Ready(F);
  if (H == nullptr || Count <= 0)
    return;
  int Code = 0;
  std::size_t Got = ReadBytes(*H, static_cast<char*>(Buf), static_cast<std::size_t>(Count), Code);
  Result = static_cast<std::int32_t>(Got);
  Fail(Code);
}

// Where in a page the stage takes the bytes of input position InPos for output position
// OutPos: as far in the page from either as it can be. A copy between two addresses that
// lie close together within their pages (4 KiB aliasing) runs at half its speed, and the
// bytes are copied twice, from the input's pages and into the output's.
std::size_t PlaceInPage(std::int64_t InPos, std::int64_t OutPos) {
  constexpr std::int64_t Page = 4096;
  auto In = static_cast<std::size_t>(InPos % Page);
  auto Apart = static_cast<std::size_t>(((OutPos - InPos) % Page + Page) % Page);
  // Half of the distance each way, on whichever side of the page that keeps both copies
  // at least a quarter of a page apart.
  std::size_t Half = Apart / 2;
  if (Half < Page / 4)
    Half += Page / 2;
  return (In + Half) % Page;
}

// Count cut so that bytes written from output position OutPos end on a page boundary
// there, where that leaves any: every later write then covers whole output pages.
std::size_t ToOutputPage(std::int64_t OutPos, std::size_t Count) {
  auto Over = static_cast<std::size_t>((OutPos + static_cast<std::int64_t>(Count)) % 4096);
  return Count > Over ? Count - Over : Count;
}

// Fills the stage from the input's position on, placed for the output's position; at the
// input's end it stays empty.
int FillStage(HostFile& In, std::int64_t OutPos) {
  Stage.InAt = In.Pos;
  Stage.Len = 0;
  Stage.From = Stage.To = 0;
  Stage.Held = Stage.Space + PlaceInPage(In.Pos, OutPos);
  // What the input's window holds (the read-ahead of a header) is not read again.
  if (In.Pos >= In.WinStart && In.Pos < WindowEnd(In)) {
    std::size_t From = static_cast<std::size_t>(In.Pos - In.WinStart);
    Stage.Len = ToOutputPage(OutPos, std::min(In.WinLen - From, CopyStage::Size));
    std::memcpy(Stage.Held, In.Window + From, Stage.Len);
    return 0;
  }
  if (int Code = FlushWindow(In))
    return Code;
  int Code = 0;
  Stage.Len = ReadOnce(In, In.Pos, Stage.Held, ToOutputPage(OutPos, Stage.Want), Code);
  Stage.Want = std::min(2 * Stage.Want, CopyStage::Size);
  In.Size = std::max(In.Size, In.Pos + static_cast<std::int64_t>(Stage.Len));
  // As for a read: an input that got shorter shows its new end to the at-end test.
  struct stat St;
  if (Stage.Len == 0 && Code == 0 && !In.InMemory && In.Pos < In.Size && fstat(In.Fd, &St) == 0 &&
      S_ISREG(St.st_mode))
    In.Size = St.st_size;
  return Code;
}

// Copies through the stage; Done tells how many bytes were copied.
int CopyStaged(HostFile& In, HostFile& Out, std::size_t Count, std::size_t& Done) {
  // The output's window goes first, so that a pipe receives the bytes in order, and it
  // must not hold bytes that the copy replaces.
  if (Out.WinLen != 0 || Out.DirtyTo > Out.DirtyFrom) {
    if (int Code = FlushWindow(Out))
      return Code;
    Out.WinStart = Out.Pos;
    Out.WinLen = 0;
  }
  if (&In != Stage.In) {
    if (int Code = SettleStage())
      return Code;
    Stage.In = &In;
    Stage.Len = 0;
    Stage.Want = CopyStage::FirstRead;
  }
  while (Done < Count) {
    if (Stage.Len == 0 || In.Pos < Stage.InAt ||
        In.Pos >= Stage.InAt + static_cast<std::int64_t>(Stage.Len)) {
      if (int Code = SettleStage())
        return Code;
      if (int Code = FillStage(In, Out.Pos))
        return Code;
      if (Stage.Len == 0)
        return 0;
    }
    auto At = static_cast<std::size_t>(In.Pos - Stage.InAt);
    // Taken bytes are handed over in one piece only while input and output go on together.
    if (&Out != Stage.Out || At != Stage.To ||
        Stage.OutAt + static_cast<std::int64_t>(Stage.To - Stage.From) != Out.Pos) {
      if (int Code = SettleStage())
        return Code;
      Stage.Out = &Out;
      Stage.From = Stage.To = At;
      Stage.OutAt = Out.Pos;
    }
    std::size_t N = std::min(Count - Done, Stage.Len - At);
    Stage.To = At + N;
    In.Pos += static_cast<std::int64_t>(N);
    Out.Pos += static_cast<std::int64_t>(N);
    Out.Size = std::max(Out.Size, Out.Pos);
    Done += N;
  }
  return 0;
}

// A pipe or a device as the input, or a copy within one file: through a block of memory.
int CopyThrough(HostFile& In, HostFile& Out, std::size_t Count, std::size_t& Done) {
  char Block[4096];
  while (Done < Count) {
    int Code = 0;
    std::size_t Want = std::min(Count - Done, sizeof Block);
    std::size_t Got = ReadBytes(In, Block, Want, Code);
    if (Got > 0) {
      if (int Written = WriteBytes(Out, Block, Got))
        return Written;
    }
    Done += Got;
    if (Code != 0 || Got < Want)
      return Code;
  }
  return 0;
}

} // namespace

int host::CloseAllFiles() {
  int First = 0;
  // A held file still open under its own name at the end is an unfinished result: it goes,
  // if the name still leads to it.
  for (HostFile* H = OpenFiles; H != nullptr; H = H->NextOpen) {
    struct stat Open, Named;
    if (!H->Held.empty() && fstat(H->Fd, &Open) == 0 && lstat(H->Held.c_str(), &Named) == 0 &&
        Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino)
      unlink(H->Held.c_str());
  }
  while (OpenFiles != nullptr) {
    int Code = CloseFile(*OpenFiles);
    First = First != 0 ? First : Code;
  }
  return First;
}

File::File() = default;

File::~File() {
  HostFile* H = OpenOf(*this);
  if (H == nullptr)
    return;
  int Code = CloseFile(*H);
  if (Code != 0 && !Finishing) {
    Fail(Code);
    Checked("Close");
  }
}

// Binds F to Bytes or to Buffer, or, with neither, to the name.
void Bind(File& F, std::string_view Name, const std::string_view* Bytes, std::string* Buffer) {
  if (OpenOf(F) != nullptr)
    Close(F);
  F.Name = Name;
  if (Bytes == nullptr && Buffer == nullptr) {
    if (F.Host) {
      F.Host->InMemory = false;
      F.Host->Bytes = {};
      F.Host->Buffer = nullptr;
    }
    return;
  }
  if (!F.Host)
    F.Host = std::make_unique_for_overwrite<HostFile>();
  ClearFile(*F.Host);
  F.Host->InMemory = true;
  F.Host->Bytes = Bytes != nullptr ? *Bytes : std::string_view();
  F.Host->Buffer = Buffer;
}

void Assign(File& F, std::string_view Name) {
  Bind(F, Name, nullptr, nullptr);
}

void AssignBytes(File& F, std::string_view Bytes) {
  Bind(F, {}, &Bytes, nullptr);
}

void AssignBuffer(File& F, std::string& Buffer) {
  Bind(F, {}, nullptr, &Buffer);
}

void Reset(File& F, Access Mode) {
  if (InOutRes == 0)
    OpenBinary(F, Mode == Access::ReadWrite ? OpenMode::ReadWrite : OpenMode::Read);
  CheckBreak();
}

void Rewrite(File& F) {
  if (InOutRes == 0)
    OpenBinary(F, OpenMode::Create);
  CheckBreak();
}

void BlockRead(File& F, void* Buf, std::int32_t Count, std::int32_t& Result) {
  DoBlockRead(F, Buf, Count, Result);
  Checked("BlockRead");
}

void BlockRead(File& F, void* Buf, std::int32_t Count) {
  std::int32_t Got = 0;
  DoBlockRead(F, Buf, Count, Got);
  if (InOutRes == 0 && Got < Count)
    Fail(DiskReadError);
  Checked("BlockRead");
}

void BlockWrite(File& F, const void* Buf, std::int32_t Count) {
  HostFile* H = Ready(F);
  if (H != nullptr && Count > 0)
    Fail(H->CanWrite
             ? WriteBytes(*H, static_cast<const char*>(Buf), static_cast<std::size_t>(Count))
             : AccessDenied);
  Checked("BlockWrite");
}

void BlockCopy(File& In, File& Out, std::int32_t Count, std::int32_t& Result) {
  Result = 0;
  HostFile* From = Ready(In);
  HostFile* To = From != nullptr ? Ready(Out) : nullptr;
  if (To != nullptr && Count > 0) {
    std::size_t Done = 0;
    int Code = AccessDenied;
    if (To->CanWrite && From != To && From->Seekable)
      Code = CopyStaged(*From, *To, static_cast<std::size_t>(Count), Done);
    else if (To->CanWrite)
      Code = CopyThrough(*From, *To, static_cast<std::size_t>(Count), Done);
    Result = static_cast<std::int32_t>(Done);
    Fail(Code);
  }
  Checked("BlockCopy");
}

void Seek(File& F, std::int32_t Pos) {
  if (HostFile* H = Ready(F)) {
    // The disk system takes a position as unsigned: a negative one lies past the end.
    std::int64_t Target = static_cast<std::uint32_t>(Pos);
    if (!H->Seekable && Target != H->Pos)
      Fail(SeekError); // a seek error of the disk
    else
      H->Pos = Target;
  }
  Checked("Seek");
}

std::int32_t FilePos(File& F) {
  HostFile* H = Ready(F);
  std::int32_t Pos = H != nullptr ? Clamp(H->Pos) : 0;
  Checked("FilePos");
  return Pos;
}

std::int32_t FileSize(File& F) {
  HostFile* H = Ready(F);
  std::int32_t Size = H != nullptr ? Clamp(H->Size) : 0;
  Checked("FileSize");
  return Size;
}

void Seek64(File& F, std::int64_t Pos) {
  if (HostFile* H = Ready(F)) {
    if (Pos < 0 || (!H->Seekable && Pos != H->Pos))
      Fail(SeekError);
    else
      H->Pos = Pos;
  }
  Checked("Seek");
}

std::int64_t FilePos64(File& F) {
  HostFile* H = Ready(F);
  std::int64_t Pos = H != nullptr ? H->Pos : 0;
  Checked("FilePos");
  return Pos;
}

std::int64_t FileSize64(File& F) {
  HostFile* H = Ready(F);
  std::int64_t Size = H != nullptr ? H->Size : 0;
  Checked("FileSize");
  return Size;
}

bool Eof(File& F) {
  bool AtEnd = true;
  if (HostFile* H = Ready(F)) {
    if (H->Seekable || H->Pos < WindowEnd(*H)) {
      AtEnd = H->Pos >= H->Size;
    } else {
      // A pipe or a device tells its end only when a read finds nothing.
      int Code = FlushWindow(*H);
      H->WinStart = H->Pos;
      H->WinLen = Code != 0 ? 0 : ReadOnce(*H, H->Pos, H->Window, HostFile::BufferSize, Code);
      H->Size = std::max(H->Size, WindowEnd(*H));
      AtEnd = H->WinLen == 0;
      Fail(Code);
    }
  }
  Checked("Eof");
  return AtEnd;
}

void Commit(File& F) {
  if (HostFile* H = Ready(F)) {
    int Code = FlushWindow(*H);
    // Pipes and devices have nothing to hand to a disk.
    if (Code == 0 && !H->InMemory && fsync(H->Fd) != 0 && errno != EINVAL && errno != EROFS)
      Code = DosCode(errno, HardwareFault);
    Fail(Code);
  }
  Checked("Commit");
}

void Close(File& F) {
  if (InOutRes == 0) {
    HostFile* H = OpenOf(F);
    Fail(H == nullptr ? FileNotOpen : CloseFile(*H));
  }
  Checked("Close");
}

void Erase(File& F) {
  if (InOutRes == 0) {
    int Code = InMemory(F) ? AccessDenied : EraseHost(F.Name);
    if (Code == 0 && OpenOf(F) != nullptr)
      F.Host->Held.clear();
    Fail(Code);
  }
  Checked("Erase");
}

void Rename(File& F, std::string_view NewName) {
  if (InOutRes == 0) {
    int Code = InMemory(F) ? AccessDenied : RenameHost(F.Name, NewName);
    if (Code == 0)
      F.Name = NewName;
    Fail(Code);
  }
  Checked("Rename");
}

void Replace(File& F, std::string_view Name) {
  if (InOutRes == 0) {
    int Code = InMemory(F) ? AccessDenied : ReplaceHost(F.Name, Name);
    if (Code == 0) {
      F.Name = Name;
      if (OpenOf(F) != nullptr)
        F.Host->Held.clear(); // it is the replaced file now
    }
    Fail(Code);
  }
  Checked("Replace");
}

void RewriteHeld(File& F) {
  if (InMemory(F)) // no other run can hold a file over memory
    return Rewrite(F);
  if (InOutRes == 0) {
    if (HostFile* Open = OpenOf(F)) {
      if (int Code = CloseFile(*Open))
        Fail(Code);
    }
    if (InOutRes == 0 && !F.Host)
      F.Host = std::make_unique_for_overwrite<HostFile>();
    if (InOutRes == 0) {
      HostFile& H = *F.Host;
      ClearFile(H);
      std::string Host;
      if (int Code = CreateHeldHost(F.Name, H.Fd, Host)) {
        H.Fd = -1;
        Fail(Code);
      } else {
        H.Held = Host;
        H.CanWrite = true;
        H.Seekable = true;
        H.Regular = true;
        Link(OpenFiles, H);
      }
    }
  }
  CheckBreak();
}

bool IsDiskFile(File& F) {
  HostFile* H = Ready(F);
  struct stat St;
  bool Disk = H != nullptr && !H->InMemory && fstat(H->Fd, &St) == 0 && S_ISREG(St.st_mode);
  Checked("IsDiskFile");
  return Disk;
}

void GetFileStamp(File& F, FileStamp& Stamp) {
  Stamp = {};
  if (HostFile* H = Ready(F)) {
    // What is still in the window is part of the file as this program sees it.
    if (H->InMemory) {
      Fail(InvalidHandle);
    } else if (int Code = FlushWindow(*H)) {
      Fail(Code);
    } else {
      struct stat St;
      if (fstat(H->Fd, &St) == 0)
        StampOf(St, Stamp);
      else
        Fail(DosCode(errno, HardwareFault));
    }
  }
  Checked("GetFileStamp");
}

bool MayKeepOwner(File& F) {
  HostFile* H = Ready(F);
  struct stat St;
  bool May = false;
  if (H != nullptr && fstat(H->Fd, &St) == 0) {
    // Root may give files away; anyone else only keeps a file of their own, in a group of
    // theirs.
    May = geteuid() == 0;
    if (!May && St.st_uid == geteuid()) {
      May = St.st_gid == getegid();
      std::vector<gid_t> Groups(static_cast<std::size_t>(std::max(0, getgroups(0, nullptr))));
      const int N = getgroups(static_cast<int>(Groups.size()), Groups.data());
      for (int I = 0; I < N && !May; ++I)
        May = Groups[static_cast<std::size_t>(I)] == St.st_gid;
    }
  }
  Checked("MayKeepOwner");
  return May;
}

namespace {

// Every extended attribute of Src onto Dst: 0 or the DOS code.
int CopyAttributes(int Src, int Dst) {
  ssize_t Size = flistxattr(Src, nullptr, 0);
  if (Size < 0)
    return errno == ENOTSUP ? 0 : DosCode(errno, AccessDenied);
  std::vector<char> Names(static_cast<std::size_t>(Size));
  Size = flistxattr(Src, Names.data(), Names.size());
  if (Size < 0)
    return DosCode(errno, AccessDenied);
  std::vector<char> Value;
  for (std::size_t At = 0; At < static_cast<std::size_t>(Size);) {
    const char* Key = Names.data() + At;
    At += std::strlen(Key) + 1;
    ssize_t Len = fgetxattr(Src, Key, nullptr, 0);
    if (Len < 0)
      return DosCode(errno, AccessDenied);
    Value.resize(static_cast<std::size_t>(Len));
    Len = fgetxattr(Src, Key, Value.data(), Value.size());
    if (Len < 0 || fsetxattr(Dst, Key, Value.data(), static_cast<std::size_t>(Len), 0) != 0)
      return DosCode(errno, AccessDenied);
  }
  return 0;
}

} // namespace

void CopyAccess(File& From, File& To) {
  HostFile* Src = Ready(From);
  HostFile* Dst = Src != nullptr ? Ready(To) : nullptr;
  struct stat St;
  if (Dst != nullptr && (Src->InMemory || Dst->InMemory)) {
    Fail(InvalidHandle);
  } else if (Dst != nullptr && fstat(Src->Fd, &St) != 0) {
    Fail(DosCode(errno, HardwareFault));
  } else if (Dst != nullptr) {
    // The owner first: a change of owner clears the set-id bits that the mode then restores.
    // An access control list sets the group bits as its mask, which the mode then repeats.
    if (fchown(Dst->Fd, St.st_uid, St.st_gid) != 0)
      Fail(AccessDenied);
    else if (int Code = CopyAttributes(Src->Fd, Dst->Fd))
      Fail(Code);
    else if (fchmod(Dst->Fd, St.st_mode & 07777) != 0)
      Fail(DosCode(errno, AccessDenied));
  }
  Checked("CopyAccess");
}
