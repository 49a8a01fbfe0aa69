// Binary and text files: buffered transfers, the pending error, the fatal path, the
// interrupt key, devices and the output channels.

#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>

namespace {

class FilesTest : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

// Random transfers of sizes around the 64 KiB window, checked against a plain string.
TEST_F(FilesTest, BufferedTransfersMatchAModel) {
  File F;
  Assign(F, "DATA.BIN");
  Rewrite(F);
  ASSERT_EQ(IOResult(), 0);
  std::string Model;
  std::size_t Pos = 0;
  // The seed is fixed, so a failing step number leads to the same operations on every run.
  std::uint32_t Seed = 2024;
  auto Next = [&Seed](std::uint32_t Below) {
    Seed = Seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken.
    return (Seed >> 8) % Below;
  };
  // One byte below, at and above the window size, and a transfer that spans more than two windows.
  const std::size_t Sizes[] = {1, 255, 4096, 65535, 65536, 65537, 140000};
  std::string Buf(140000, '\0');
  for (int Step = 0; Step < 600; ++Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    // A third of the sizes are small and random, and zero is among them.
    std::size_t N = Next(3) == 0 ? Next(9000) : Sizes[Next(7)];
    switch (Next(4)) {
    case 0:
      for (std::size_t I = 0; I < N; ++I)
        Buf[I] = static_cast<char>(Next(256));
      BlockWrite(F, Buf.data(), static_cast<std::int32_t>(N));
      // Case 2 may seek up to 99 bytes past the end. A write from there must fill the gap with
      // zero bytes, which the resize does for the model.
      if (Model.size() < Pos + N)
        Model.resize(Pos + N, '\0');
      Model.replace(Pos, N, Buf, 0, N);
      Pos += N;
      break;
    case 1: {
      std::int32_t Got = -1;
      BlockRead(F, Buf.data(), static_cast<std::int32_t>(N), Got);
      // At or past the end a read delivers nothing; before it, at most what is left.
      std::size_t Expected = Pos >= Model.size() ? 0 : std::min(N, Model.size() - Pos);
      ASSERT_EQ(static_cast<std::size_t>(Got), Expected);
      ASSERT_EQ(Buf.substr(0, Expected), Model.substr(Pos, Expected));
      Pos += Expected;
      break;
    }
    case 2:
      Pos = Next(static_cast<std::uint32_t>(Model.size() + 100));
      Seek(F, static_cast<std::int32_t>(Pos));
      break;
    default:
      ASSERT_EQ(FilePos(F), static_cast<std::int32_t>(Pos));
      ASSERT_EQ(FileSize(F), static_cast<std::int32_t>(Model.size()));
      ASSERT_EQ(Eof(F), Pos >= Model.size());
    }
  }
  // Written bytes may still be in the buffer, so the file is compared on the host only after the
  // close.
  Close(F);
  EXPECT_EQ(ReadHostFile(C("work/data.bin")), Model);

  // Read back in the program's block sizes, exactly.
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  std::string Back;
  while (!Eof(F)) {
    std::int32_t Block = Back.size() % 2 == 0 ? 4096 : 255;
    // Without a count argument a short read is error 100, so the last block is cut to exactly what
    // is left.
    std::int32_t Want = std::min<std::int32_t>(Block, FileSize(F) - FilePos(F));
    BlockRead(F, Buf.data(), Want);
    Back.append(Buf, 0, static_cast<std::size_t>(Want));
  }
  EXPECT_EQ(Back, Model);
}

// Copies between two files mixed at random with every other operation on both, in sizes
// around the window and the copy's transfers, checked against two plain strings.
TEST_F(FilesTest, CopiesMatchAModel) {
  std::uint32_t Seed = 1222;
  auto Next = [&Seed](std::uint32_t Below) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 8) % Below;
  };
  std::string InModel(3 << 20, '\0'), OutModel;
  for (char& B : InModel)
    B = static_cast<char>(Next(256));
  WriteHostFile(C("work/in.bin"), InModel);
  File In, Out;
  Assign(In, "IN.BIN");
  // The input is opened for writing too, because a copy must also see changes made to it through
  // the same File.
  Reset(In, Access::ReadWrite);
  Assign(Out, "OUT.BIN");
  Rewrite(Out);
  ASSERT_EQ(IOResult(), 0);
  std::size_t InPos = 0, OutPos = 0;
  const std::size_t Sizes[] = {1, 30, 4096, 65536, 65537, 1 << 20, (1 << 20) + 7, 3 << 20};
  std::string Buf(3 << 20, '\0');
  // Writes N bytes of Buf into a model at Pos, as the file does.
  auto Put = [&Buf](std::string& Model, std::size_t& Pos, std::size_t N) {
    if (Model.size() < Pos + N)
      Model.resize(Pos + N, '\0');
    Model.replace(Pos, N, Buf, 0, N);
    Pos += N;
  };
  for (int Step = 0; Step < 1500; ++Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    std::size_t N = Next(3) == 0 ? Next(9000) : Sizes[Next(8)];
    switch (Next(7)) {
    case 0:
    case 1:
    case 2: {
      std::int32_t Got = -1;
      BlockCopy(In, Out, static_cast<std::int32_t>(N), Got);
      std::size_t Expected = InPos >= InModel.size() ? 0 : std::min(N, InModel.size() - InPos);
      ASSERT_EQ(static_cast<std::size_t>(Got), Expected);
      // The model takes the expected bytes from the input at its old position, before InPos moves
      // on; Put then writes them at the output's position.
      Buf.replace(0, Expected, InModel, InPos, Expected);
      InPos += Expected;
      Put(OutModel, OutPos, Expected);
      break;
    }
    case 3: {
      File& F = Next(4) == 0 ? In : Out;
      std::string& Model = &F == &In ? InModel : OutModel;
      std::size_t& Pos = &F == &In ? InPos : OutPos;
      // Writes stay small enough to keep the test quick but can still exceed the 65536-byte
      // window.
      N = std::min<std::size_t>(N, 70000);
      for (std::size_t I = 0; I < N; ++I)
        Buf[I] = static_cast<char>(Next(256));
      BlockWrite(F, Buf.data(), static_cast<std::int32_t>(N));
      Put(Model, Pos, N);
      break;
    }
    case 4: {
      File& F = Next(2) == 0 ? In : Out;
      const std::string& Model = &F == &In ? InModel : OutModel;
      std::size_t& Pos = &F == &In ? InPos : OutPos;
      std::int32_t Got = -1;
      BlockRead(F, Buf.data(), static_cast<std::int32_t>(N), Got);
      std::size_t Expected = Pos >= Model.size() ? 0 : std::min(N, Model.size() - Pos);
      ASSERT_EQ(static_cast<std::size_t>(Got), Expected);
      ASSERT_EQ(Buf.substr(0, Expected), Model.substr(Pos, Expected));
      Pos += Expected;
      break;
    }
    case 5: {
      File& F = Next(2) == 0 ? In : Out;
      std::size_t& Pos = &F == &In ? InPos : OutPos;
      // Anywhere, or a step back over what was just copied, read or written.
      const std::size_t Back = Next(70000);
      // The step back stops at 0: from position 100, a Back of 500 gives 0. Short steps often land
      // in data that is still buffered, where stale content would show.
      Pos = Next(2) == 0
                ? Pos - std::min(Pos, Back)
                : Next(static_cast<std::uint32_t>((&F == &In ? InModel : OutModel).size() + 100));
      Seek(F, static_cast<std::int32_t>(Pos));
      break;
    }
    default:
      ASSERT_EQ(FilePos(In), static_cast<std::int32_t>(InPos));
      ASSERT_EQ(FilePos(Out), static_cast<std::int32_t>(OutPos));
      ASSERT_EQ(FileSize(In), static_cast<std::int32_t>(InModel.size()));
      ASSERT_EQ(FileSize(Out), static_cast<std::int32_t>(OutModel.size()));
      ASSERT_EQ(Eof(Out), OutPos >= OutModel.size());
    }
  }
  // What is written to the input after a copy is what a copy from there takes.
  Seek(In, 0);
  Seek(Out, 0);
  std::int32_t Got = 0;
  BlockCopy(In, Out, 4096, Got);
  // The copy has moved In to 4096, so "new" lands there and may still be buffered when the second
  // copy starts. That copy must deliver "new" and not the bytes on disk.
  BlockWrite(In, "new", 3);
  Seek(In, 4096);
  BlockCopy(In, Out, 3, Got);
  InModel.replace(4096, 3, "new");
  OutModel.replace(0, 4096, InModel, 0, 4096);
  OutModel.replace(4096, 3, "new");
  Close(In);
  Close(Out);
  // EXPECT_EQ would print both strings, megabytes long, on a mismatch.
  EXPECT_TRUE(ReadHostFile(C("work/in.bin")) == InModel);
  EXPECT_TRUE(ReadHostFile(C("work/out.bin")) == OutModel);
}

// A pipe on either side of a copy: the bytes come out whole and in the order of the
// program's writes around the copy, and a pipe as the input ends the copy at its end.
TEST_F(FilesTest, CopiesThroughPipes) {
  std::string Data(300000, '\0');
  for (std::size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<char>(I * 7 + I / 251);
  WriteHostFile(C("work/data.bin"), Data);
  ASSERT_EQ(mkfifo(C("work/out.fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(C("work/in.fifo").c_str(), 0644), 0);
  // The test's ends of both pipes are open before the program opens its own (which does
  // not wait for the other end), so that neither open finds a pipe with nobody there.
  const int ReadEnd = open(C("work/out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(ReadEnd, 0);
  // Nonblocking mode was needed only to open the read end without a writer. Left on, a read from
  // the still empty pipe would fail at once and end the Reader thread's loop.
  fcntl(ReadEnd, F_SETFL, 0);
  const int Holder = open(C("work/in.fifo").c_str(), O_RDWR); // a writer until WriteEnd
  ASSERT_GE(Holder, 0);
  File In, Out, Pipe;
  Assign(In, "DATA.BIN");
  Reset(In, Access::ReadOnly);
  Assign(Out, "OUT.FIFO");
  Rewrite(Out);
  Assign(Pipe, "IN.FIFO");
  Reset(Pipe, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  const int WriteEnd = open(C("work/in.fifo").c_str(), O_WRONLY);
  // Closed only after WriteEnd is open, so the pipe is never without a writer. From here WriteEnd
  // is the only one, and closing it is what gives the program the end of the file.
  close(Holder);
  std::string Received;
  // A pipe holds only a limited amount, so both ends need a thread of their own while the program
  // copies; otherwise its writes would wait forever.
  std::thread Reader([&] {
    char Piece[8192];
    for (ssize_t N; (N = read(ReadEnd, Piece, sizeof Piece)) > 0;)
      Received.append(Piece, static_cast<std::size_t>(N));
    close(ReadEnd);
  });
  std::thread Writer([&] {
    (void)!write(WriteEnd, Data.data(), 100000);
    close(WriteEnd);
  });
  BlockWrite(Out, "head", 4);
  std::int32_t Got = 0, Total = 0;
  // A count below 4096 ends the loop: 300000 bytes are 73 full blocks and one of 992. The same
  // loop on the pipe needs BlockCopy to gather full blocks even when the pipe delivers less at a
  // time; only its end may give a short count.
  do {
    BlockCopy(In, Out, 4096, Got);
    Total += Got;
  } while (Got == 4096);
  EXPECT_EQ(Total, 300000);
  BlockWrite(Out, "middle", 6);
  Total = 0;
  do {
    BlockCopy(Pipe, Out, 4096, Got);
    Total += Got;
  } while (Got == 4096);
  EXPECT_EQ(Total, 100000);
  EXPECT_TRUE(Eof(Pipe));
  BlockWrite(Out, "tail", 4);
  // The Reader thread sees the end only when the program's write end is closed, so this must come
  // before the join.
  Close(Out);
  Close(In);
  Close(Pipe);
  Reader.join();
  Writer.join();
  EXPECT_TRUE(Received == "head" + Data + "middle" + Data.substr(0, 100000) + "tail");
}

TEST_F(FilesTest, ShortReadsAndMisuse) {
  WriteHostFile(C("work/three"), "abc");
  File F;
  Assign(F, "THREE");
  char Buf[8];
  IOCheckOff Off;
  BlockRead(F, Buf, 1);
  EXPECT_EQ(IOResult(), 103); // not open
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  BlockWrite(F, "x", 1);
  EXPECT_EQ(IOResult(), 5); // opened for reading only
  std::int32_t Got = 0;
  BlockRead(F, Buf, 8, Got);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Got, 3);
  Seek(F, 1);
  // Without a count the short read is error 100, yet the two bytes that were there are consumed
  // and the position moves to the end.
  BlockRead(F, Buf, 8);
  EXPECT_EQ(IOResult(), 100);
  EXPECT_EQ(FilePos(F), 3);
  Seek(F, -1); // past the end, as the disk system takes it
  EXPECT_EQ(IOResult(), 0);
  EXPECT_TRUE(Eof(F));
  BlockRead(F, Buf, 8, Got);
  EXPECT_EQ(Got, 0);
  Close(F);
  Close(F);
  EXPECT_EQ(IOResult(), 103);
}

TEST_F(FilesTest, ThePendingErrorIsStickyAndStopsFileOperations) {
  File Out, Missing;
  Assign(Out, "OUT.BIN");
  Rewrite(Out);
  ASSERT_EQ(IOResult(), 0);
  Assign(Missing, "MISSING");
  {
    IOCheckOff Off;
    Reset(Missing, Access::ReadOnly);
    // While the code of the failed Reset is pending, this writes nothing, and the Close leaves Out
    // open. The later write therefore works, and the file holds only "kept".
    BlockWrite(Out, "lost", 4);
    Close(Out); // does nothing either
    // Looking at InOutRes does not clear it; the first IOResult does, and the second gives 0.
    EXPECT_EQ(InOutRes, 2);
  }
  EXPECT_EQ(IOResult(), 2);
  EXPECT_EQ(IOResult(), 0);
  BlockWrite(Out, "kept", 4);
  Close(Out);
  EXPECT_EQ(ReadHostFile(C("work/out.bin")), "kept");
}

TEST_F(FilesTest, SizesAbove2GiBAreClamped) {
  // The comma expression creates the empty file first, then the resize extends it to 3 GiB without
  // writing data.
  std::filesystem::resize_file((WriteHostFile(C("work/huge.bin"), ""), C("work/huge.bin")),
                               3ull << 30);
  File F;
  Assign(F, "HUGE.BIN");
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(FileSize(F), INT32_MAX);
  Seek(F, INT32_MAX);
  EXPECT_EQ(FilePos(F), INT32_MAX);
  // The position and the reported size are both 2147483647 here, but the file goes on to
  // 3221225472. Eof must therefore use the true size and not compare the clamped values.
  EXPECT_FALSE(Eof(F));
}

TEST_F(FilesTest, FatalErrorsWriteTheLineOnStandardOutputAndEndWithTheCode) {
  WriteHostFile(C("work/three"), "abc");
  // A fatal error ends the process, so it is provoked in a child whose output and exit status are
  // then examined.
  ChildResult R = RunChild([] {
    WriteLn(StdOutput, "before");
    File F;
    Assign(F, "THREE");
    Reset(F, Access::ReadOnly);
    char Buf[8];
    BlockRead(F, Buf, 8);
    WriteLn(StdOutput, "not reached");
  });
  EXPECT_EQ(R.Out, "before\r\nRuntime error 100 at BlockRead.\r\n");
  EXPECT_EQ(R.Status, 100);

  // A code left by an open and never read is fatal at the next checked operation.
  R = RunChild([] {
    File F, G;
    Assign(F, "MISSING");
    Reset(F, Access::ReadOnly);
    Assign(G, "THREE");
    // The message names the operation that met the pending code, not the Reset that caused it, and
    // pads the code to three digits.
    FileSize(G);
  });
  EXPECT_EQ(R.Out, "Runtime error 002 at FileSize.\r\n");
  EXPECT_EQ(R.Status, 2);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That test is nested
// because a compiler without __has_feature could not parse it in the same condition.
#define VOKT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOKT_ASAN 1
#endif
#endif

#ifndef VOKT_ASAN // the sanitizer's allocator ends the program by itself
TEST_F(FilesTest, RunningOutOfMemoryIsFatalWith203) {
  ChildResult R = RunChild([] {
    // 64 TiB, more than the system is expected to grant, so the allocation itself fails.
    std::vector<char> Huge(std::size_t{1} << 46);
    Huge[0] = 1;
  });
  EXPECT_EQ(R.Out, "Runtime error 203 at New.\r\n");
  EXPECT_EQ(R.Status, 203);
}
#endif

TEST_F(FilesTest, FatalExitCodeAsADeathTest) {
  File F;
  Assign(F, "NOT OPEN");
  EXPECT_EXIT(Close(F), ::testing::ExitedWithCode(103), "");
}

TEST_F(FilesTest, AFailedWriteBehindIsReportedWhereItIsFlushed) {
  MapDrive('X');
  // X:\FULL resolves to /dev/full, a device that can be opened but fails every write for lack of
  // space.
  setenv("VOKT_DRIVE_X", "/dev", 1);
  RestartServices();
  File F;
  Assign(F, "X:\\FULL");
  Rewrite(F);
  ASSERT_EQ(IOResult(), 0);
  {
    IOCheckOff Off;
    // Five bytes stay in the buffer, so the write succeeds and the error appears only when Close
    // flushes them.
    BlockWrite(F, "small", 5);
    EXPECT_EQ(IOResult(), 0);
    Close(F);
    EXPECT_EQ(IOResult(), 101);
  }

  ChildResult R = RunChild([] {
    File G;
    Assign(G, "X:\\FULL");
    Rewrite(G);
    // More than the 64 KiB window holds, so the flush and its error come within BlockWrite itself.
    std::string Big(70000, 'x');
    BlockWrite(G, Big.data(), static_cast<std::int32_t>(Big.size()));
  });
  EXPECT_EQ(R.Out, "Runtime error 101 at BlockWrite.\r\n");
  EXPECT_EQ(R.Status, 101);
}

// The exit procedures write straight to handle 1, past the buffer of StdOutput. "out" can thus
// come first only if Halt flushes the text before it calls them.
void ExitProcA() {
  (void)!write(1, "A", 1);
}
void ExitProcB() {
  (void)!write(1, "B", 1);
}

TEST_F(FilesTest, HaltFlushesEverythingAndRunsExitProceduresLastFirst) {
  ChildResult R = RunChild([] {
    static File F; // still open at the end
    Assign(F, "OUT.BIN");
    Rewrite(F);
    BlockWrite(F, std::string(1000, 'y').data(), 1000);
    AddExitProc(ExitProcA);
    AddExitProc(ExitProcB);
    Write(StdOutput, "out");
    Halt(7);
  });
  EXPECT_EQ(R.Out, "outBA");
  EXPECT_EQ(R.Status, 7);
  EXPECT_EQ(ReadHostFile(C("work/out.bin")), std::string(1000, 'y'));
}

TEST_F(FilesTest, AFullStandardOutputEndsWith101) {
  ChildResult R = RunChild([] {
    int Full = open("/dev/full", O_WRONLY);
    dup2(Full, 1);
    // StdOutput is opened again on handle 1 after that has become the full device. Only the status
    // can be checked, as no output gets through.
    RewriteText(StdOutput);
    WriteLn(StdOutput, "banner");
  });
  EXPECT_EQ(R.Status, 101);
}

TEST_F(FilesTest, AClosedStandardOutputIsNeverTakenByAFile) {
  ChildResult R = RunChild([] {
    // The system gives a new file the lowest free handle, which would now be 1. Without a guard,
    // OUT.TXT would receive the banner as well.
    close(1);
    RestartServices();
    File F;
    Assign(F, "OUT.TXT");
    Rewrite(F);
    BlockWrite(F, "data", 4);
    Close(F);
    WriteLn(StdOutput, "banner");
  });
  EXPECT_EQ(R.Status, 6); // the handle is not open for writing
  EXPECT_EQ(ReadHostFile(C("work/out.txt")), "data");
}

TEST_F(FilesTest, TheInterruptKeyEndsWith255AfterFlushing) {
  ChildResult R = RunChild([] {
    File F;
    Assign(F, "PART.BIN");
    Rewrite(F);
    BlockWrite(F, "done", 4);
    Write(StdOutput, "so far");
    raise(SIGINT);
    // The signal does not end the program on the spot. This write still completes, and the end
    // comes at WriteLn before its text goes out; the file is then flushed with both pieces.
    BlockWrite(F, "more", 4);
    WriteLn(StdOutput, "not reached");
  });
  EXPECT_EQ(R.Status, 255);
  EXPECT_EQ(R.Out, "so far");
  EXPECT_EQ(ReadHostFile(C("work/part.bin")), "donemore");
}

TEST_F(FilesTest, TheInterruptKeyEndsABlockedRead) {
  std::string Fifo = C("work/fifo");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0644), 0);
  int Writer = open(Fifo.c_str(), O_RDWR); // keeps the pipe open and empty
  Launch L;
  L.OutFd = 1;
  L.ErrFd = 2;
  L.Body = [] {
    File F;
    Assign(F, "FIFO");
    Reset(F, Access::ReadOnly);
    char Buf[16];
    std::int32_t Got;
    BlockRead(F, Buf, 16, Got);
    // Reached only if the read returns, and then the status would be 0 instead of 255.
    Halt(0);
  };
  Process Child(L);
  // The interrupt comes once the child waits in its read, not before.
  const bool Waiting = WaitUntilReading(Child.Pid(), Fifo);
  kill(Child.Pid(), SIGINT);
  const int Status = Child.Wait();
  close(Writer);
  // Checked only after the child has been interrupted and waited for, so a failure here leaves no
  // process behind.
  ASSERT_TRUE(Waiting) << "the child never waited in a read of the FIFO";
  EXPECT_EQ(Status, 255);
}

TEST_F(FilesTest, TextFiles) {
  Text T;
  AssignText(T, "NOTES.TXT");
  RewriteText(T);
  ASSERT_EQ(IOResult(), 0);
  // The arguments follow each other without separators: the '-' and the sign of -5 give the two
  // dashes. WriteLn adds CR LF, Write adds nothing.
  WriteLn(T, "a", 12, '-', -5, std::string("s"), Path("p"));
  Write(T, "no end");
  CloseText(T);
  EXPECT_EQ(ReadHostFile(C("work/notes.txt")), "a12--5sp\r\nno end");
  AssignText(T, "nodir\\x.txt");
  RewriteText(T);
  EXPECT_EQ(IOResult(), 3);
  IOCheckOff Off;
  WriteLn(T, "x");
  // A text that is not open for output gives 105, where a binary file that is not open gives 103.
  EXPECT_EQ(IOResult(), 105);
}

TEST_F(FilesTest, ATextOnStandardOutputKeepsTheOrderOfLines) {
  ChildResult R = RunChild([] {
    Write(StdOutput, "1");
    Text T;
    AssignText(T, "");
    RewriteText(T);
    // The pieces go through two Text variables to one handle. If each held its text until its own
    // end, "2" could leave before "1".
    Write(T, "2");
    Write(StdOutput, "3");
    CloseText(T);
    Write(StdOutput, "4");
  });
  EXPECT_EQ(R.Out, "1234");
}

// What a reader of Fd has been handed: waits up to FirstWait ms for something, then takes
// what follows closely.
std::string Available(int Fd, int FirstWait = 5000) {
  std::string Got;
  pollfd P{Fd, POLLIN, 0};
  char Buf[256];
  // The time limit turns missing output into a failed comparison instead of a test that hangs.
  while (poll(&P, 1, Got.empty() ? FirstWait : 50) > 0) {
    ssize_t N = read(Fd, Buf, sizeof Buf);
    if (N <= 0)
      break;
    Got.append(Buf, static_cast<std::size_t>(N));
  }
  return Got;
}

// Runs Body with standard output on OutFd and standard error on ErrFd, then waits for the
// test to release it, so that the test sees what was handed over before the end.
Launch Held(int OutFd, int ErrFd, int Gate, const std::function<void()>& Body) {
  Launch L;
  L.OutFd = OutFd;
  L.ErrFd = ErrFd;
  // Gate and Body are captured by value, because the function runs after Held has returned and its
  // reference parameter may be gone.
  L.Body = [Gate, Body] {
    RewriteText(StdOutput);
    RewriteText(StdError);
    Body();
    char C;
    (void)!read(Gate, &C, 1);
    // Halt flushes what the channels still hold, which is the text that the test expects only
    // after opening the gate.
    Halt(0);
  };
  return L;
}

TEST_F(FilesTest, WhenTheChannelsHandTheirTextToTheSystem) {
  int Out[2], Err[2], Gate[2];
  ASSERT_EQ(pipe(Out), 0);
  ASSERT_EQ(pipe(Err), 0);
  ASSERT_EQ(pipe(Gate), 0);
  Process ToPipes(Held(Out[1], Err[1], Gate[0], [] {
    WriteLn(StdOutput, "before");
    Write(StdError, "at once");
    WriteLn(StdOutput, "kept");
  }));
  // With the test's copies closed, the child holds the only write ends, so its exit gives the
  // reader an end at once.
  close(Out[1]);
  close(Err[1]);
  EXPECT_EQ(Available(Err[0]), "at once");
  // A pipe gets standard output before anything goes to standard error, else at the end.
  EXPECT_EQ(Available(Out[0]), "before\r\n");
  (void)!write(Gate[1], "x", 1);
  ToPipes.Wait();
  // "kept" was written after the last output to standard error, so nothing pushed it out before
  // the end.
  EXPECT_EQ(Available(Out[0]), "kept\r\n");

  int Terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(Terminal, 0);
  ASSERT_EQ(grantpt(Terminal), 0);
  ASSERT_EQ(unlockpt(Terminal), 0);
  int Screen = open(ptsname(Terminal), O_RDWR | O_NOCTTY);
  termios Raw;
  tcgetattr(Screen, &Raw);
  // In raw mode the terminal neither translates line ends nor echoes, so the master side sees the
  // bytes just as they were written.
  cfmakeraw(&Raw);
  tcsetattr(Screen, TCSANOW, &Raw);
  Process ToTerminal(Held(Screen, Screen, Gate[0], [] {
    // Write is a whole statement and is shown at its end, joined to "shown1". WriteText alone does
    // not end a statement, so its text waits for Halt.
    Write(StdOutput, "shown", 1);
    WriteText(StdOutput, "not yet");
  }));
  // A terminal gets a statement at its end when nothing was shown for ~50 ms (here: ever).
  EXPECT_EQ(Available(Terminal), "shown1");
  (void)!write(Gate[1], "x", 1);
  ToTerminal.Wait();
  EXPECT_EQ(Available(Terminal), "not yet");
  for (int Fd : {Out[0], Err[0], Gate[0], Gate[1], Terminal, Screen})
    close(Fd);
}

TEST_F(FilesTest, TheNullDevice) {
  File F;
  // The device is recognised by the name without its extension, even behind a folder; otherwise
  // nul.eps would appear in work.
  Assign(F, "C:\\WORK\\NUL.EPS");
  Rewrite(F);
  ASSERT_EQ(IOResult(), 0);
  BlockWrite(F, "gone", 4);
  Close(F);
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_TRUE(Eof(F));
  EXPECT_EQ(FileSize(F), 0);
  Close(F);
  EXPECT_FALSE(std::filesystem::exists(C("work/nul.eps")));
}

class PrinterTest : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
    OldPath = getenv("PATH");
    Bin = Root + "/bin";
    std::filesystem::create_directories(Bin);
    // With only the empty Bin on the path, no lp is found until Spooler puts one there, and the
    // machine's real printer is never reached. TearDown restores the path, which the whole process
    // shares.
    setenv("PATH", Bin.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", OldPath.c_str(), 1);
    TempDrive::TearDown();
  }
  void Spooler(const std::string& Script) {
    // The script inherits the path that holds nothing but Bin, so it sets its own to find cat.
    WriteHostFile(Bin + "/lp", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + Script + "\n");
    chmod((Bin + "/lp").c_str(), 0755);
  }
  std::string OldPath, Bin;
};

TEST_F(PrinterTest, WithoutASpoolerThePrinterCannotBeCreated) {
  Text T;
  AssignText(T, "PRN");
  RewriteText(T);
  EXPECT_EQ(IOResult(), 5);
}

TEST_F(PrinterTest, ThePrinterFeedsTheSpooler) {
  Spooler("cat > " + Root + "/printed; echo 'request id is lp-1'");
  Text T;
  AssignText(T, "LPT1");
  RewriteText(T);
  ASSERT_EQ(IOResult(), 0);
  WriteLn(T, "page one");
  // The printed file is read right after this, so the close has to wait until the spooler has
  // finished.
  CloseText(T);
  EXPECT_EQ(ReadHostFile(Root + "/printed"), "page one\r\n");
}

TEST_F(PrinterTest, AFailingSpoolerIsADeviceWriteFault) {
  // The script takes all its input before it fails, so the write goes through and only the exit
  // status, collected at Close, tells of the fault.
  Spooler("cat > /dev/null; exit 1");
  File F;
  Assign(F, "PRN.TXT");
  Rewrite(F);
  ASSERT_EQ(IOResult(), 0);
  BlockWrite(F, "x", 1);
  IOCheckOff Off;
  Close(F);
  EXPECT_EQ(IOResult(), 160);
}

} // namespace
