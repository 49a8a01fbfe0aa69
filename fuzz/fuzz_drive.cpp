/*
 * Gives a fuzzing process a throwaway host folder as drive C: and moves bytes in and out of it
 * through the DOS file services. OpenFuzzDrive must run before the other functions; PutInput sees
 * to that itself, while a target without an input file calls it directly. Output is caught by
 * pointing both text channels at files on the same drive, which EndPrinting reads back with
 * GetFile.
 */
#include "fuzz/fuzz_drive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Root;

void RemoveRoot() {
  // With an error code remove_all reports failure instead of throwing, which in an exit handler
  // would end the process through terminate.
  std::error_code Ignored;
  fs::remove_all(Root, Ignored);
}

// Both files lie in the root, outside C:\WORK, so ClearWork and WorkEntries never meet them.
constexpr std::string_view OutName = "C:\\STDOUT.TXT";
constexpr std::string_view ErrName = "C:\\STDERR.TXT";

} // namespace

void OpenFuzzDrive() {
  std::string Template = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
  Template += "/vokt-fuzz-XXXXXX";
  // mkdtemp overwrites the six X in place, so Template holds the real folder name afterwards.
  if (mkdtemp(Template.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  Root = Template;
  std::atexit(RemoveRoot);
  fs::create_directories(Root + "/work");
  // The services take C:\WORK as current from the working directory at their start; then
  // the fuzzer gets its own back, where its corpus and findings are named.
  const fs::path Own = fs::current_path();
  fs::current_path(Root + "/work");
  // Mappings inherited from the host's environment are removed before InitRuntime, leaving C: as
  // the one drive set here.
  for (char L = 'A'; L <= 'Z'; ++L) {
    unsetenv((std::string("VOKT_DRIVE_") + L).c_str());
    unsetenv((std::string("VOKT_CURDIR_") + L).c_str());
  }
  setenv("VOKT_DRIVE_C", Root.c_str(), 1);
  char Name[] = "vokt";
  char* Argv[] = {Name, nullptr};
  InitRuntime(1, Argv);
  fs::current_path(Own);
}

void ClearWork() {
  SearchRec S;
  FindFirst("C:\\WORK\\*.*", AnyFile, S);
  while (DosError == 0) {
    if ((S.Attr & Directory) == 0) {
      File F;
      Assign(F, "C:\\WORK\\" + S.Name);
      Erase(F);
    }
    FindNext(S);
  }
}

void PutFile(std::string_view Name, std::string_view Bytes) {
  File F;
  Assign(F, Name);
  Rewrite(F);
  Expect(IOResult() == 0, "a fuzz file cannot be created");
  BlockWrite(F, Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  Close(F);
}

std::string_view PutInput(std::string_view Name, const std::uint8_t* Data, std::size_t Size) {
  static const bool Ready = (OpenFuzzDrive(), true);
  (void)Ready;
  const std::string_view B = Bytes(Data, Size);
  ClearWork();
  PutFile(Name, B);
  return B;
}

std::string GetFile(std::string_view Name, bool* Exists) {
  File F;
  Assign(F, Name);
  Reset(F, Access::ReadOnly);
  const bool Opened = IOResult() == 0;
  if (Exists != nullptr)
    *Exists = Opened;
  if (!Opened)
    return "";
  std::string Bytes(static_cast<std::size_t>(FileSize(F)), '\0');
  BlockRead(F, Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  Close(F);
  return Bytes;
}

bool FileExists(std::string_view Name) {
  bool Exists = false;
  (void)GetFile(Name, &Exists);
  return Exists;
}

// A blank follows each name, the last one too: two files give "A.EPS B.TIF ".
std::string WorkEntries() {
  std::string Names;
  SearchRec S;
  FindFirst("C:\\WORK\\*.*", AnyFile, S);
  for (; DosError == 0; FindNext(S))
    if ((S.Attr & Directory) == 0)
      Names += S.Name + " ";
  return Names;
}

void BeginPrinting() {
  AssignText(StdOutput, OutName);
  RewriteText(StdOutput);
  AssignText(StdError, ErrName);
  RewriteText(StdError);
  Expect(IOResult() == 0, "the channels cannot be caught");
}

Printed EndPrinting() {
  // The channels are closed first, so that text still buffered is in the files when they are read.
  CloseText(StdOutput);
  CloseText(StdError);
  return {GetFile(OutName), GetFile(ErrName)};
}
