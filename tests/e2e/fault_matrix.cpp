// The fault matrix's fixture: the inputs of every action, their snapshot, drive D: and the
// runs of vokt it needs.

#include "tests/e2e/fault_matrix.h"

#include <algorithm>

// Out must end with the error line, full stop and line end included. The number is padded to three
// digits, so 5 is looked for as "005". Code may have at most three digits, because 3 -
// Number.size() is unsigned and would wrap.
bool EndsWithRunError(const std::string& Out, int Code) {
  std::string Number = std::to_string(Code);
  Number.insert(0, 3 - Number.size(), '0');
  return std::regex_search(Out, std::regex("Runtime error " + Number + " at [^\r\n]*\\.\r\n$"));
}

void DeferredText(std::size_t Bytes, std::string& In, std::string& Out) {
  In = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%Pages: (atend)\n%%EndComments\n";
  Out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n%%Pages: 1\n%%EndComments\n";
  // Bytes is a lower bound: whole lines are added until In reaches it, and the trailer comes on
  // top. The running number makes the lines differ, so a lost or repeated piece changes the text.
  for (std::size_t I = 0; In.size() < Bytes; ++I) {
    const std::string Line = std::to_string(I) + " 0 moveto (line " + std::to_string(I) + ") show";
    In += Line + "\n";
    Out += Line + "\n";
  }
  In += "%%Trailer\n%%BoundingBox: 1 2 3 4\n%%Pages: 1\n%%EOF\n";
  Out += "%%Trailer\n%%EOF\n";
}

namespace {

std::string Plate(int Width) {
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 " + std::to_string(Width) +
         " 792\r\n%%EndComments\r\nshowpage\r\n";
}

} // namespace

// MakeInputs must come before the last two steps: Snapshot records its files, and ResetDriveD
// writes the AtEndIn it fills.
void FaultMatrix::SetUp() {
  E2E::SetUp();
  MapDrive('D', "\\");
  MakeInputs();
  Snapshot();
  ResetDriveD();
}

void FaultMatrix::TearDown() {
  UnmountD();
  E2E::TearDown();
}

void FaultMatrix::MakeInputs() {
  Put(C("work/image.eps"), Image.Bytes());
  Put(C("work/src.eps"), Image.PS);
  Put(C("work/src.tif"), Image.TIFF);
  Put(C("work/c.eps"), Plate(612));
  Put(C("work/m.eps"), Plate(612));
  Put(C("work/y.eps"), Plate(612));
  Put(C("work/k.eps"), Plate(612));
  Put(C("work/preview.tif"), Pattern(1 << 20, 'V'));
  DeferredText(1 << 20, AtEndIn, AtEndOut);
  Put(C("work/atend.eps"), AtEndIn);
  // The TIFF sizes run from 0 to 199, so f1000.eps has an empty section.
  for (int I = 0; I < 200; ++I) {
    SectionFile Small{Pattern(100, 'p'), Pattern(static_cast<std::size_t>(I), 't'), ""};
    Put(C("work/many/f" + std::to_string(1000 + I) + ".eps"), Small.Bytes());
  }
}

// The last list holds the names an action may leave on D: without Strays reporting them. It is
// empty for report, which extracts and builds nothing.
std::vector<MatrixAction> FaultMatrix::Actions() const {
  return {
      {"report", {"many\\*"}, {}},
      {"extract", {"image", "/ed:out", "/td:out"}, {"out.eps", "out.tif"}},
      {"build", {"d:built", "/b", "/esrc", "/tsrc"}, {"built.eps"}},
      {"dcs", {"d:main", "/dcs", "/cc", "/mm", "/yy", "/kk", "/tpreview"}, {"main.eps"}},
      {"move", {"d:atend", "/s"}, {"atend.$$$"}},
  };
}

void FaultMatrix::Snapshot() {
  Inputs.clear();
  for (const auto& E : std::filesystem::recursive_directory_iterator(Root + "/c"))
    if (E.is_regular_file())
      Inputs[E.path().string()] = ReadHostFile(E.path().string());
}

// The walk finds new and changed files, but only the count can show a lost one. A renamed input
// keeps the count equal and is caught as a new file.
void FaultMatrix::ExpectInputsIntact(const std::string& Why) {
  std::size_t Now = 0;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Root + "/c")) {
    if (!E.is_regular_file())
      continue;
    ++Now;
    auto It = Inputs.find(E.path().string());
    if (It == Inputs.end())
      ADD_FAILURE() << Why << ": a new file " << E.path();
    else if (ReadHostFile(E.path().string()) != It->second)
      ADD_FAILURE() << Why << ": an input changed: " << E.path();
  }
  EXPECT_EQ(Now, Inputs.size()) << Why << ": an input is gone";
}

void FaultMatrix::ResetDriveD() {
  std::error_code Ignored;
  for (const auto& E : std::filesystem::directory_iterator(Root + "/d"))
    std::filesystem::remove_all(E.path(), Ignored);
  Put(D("atend.eps"), AtEndIn);
}

std::vector<std::string> FaultMatrix::Strays(const MatrixAction& A) const {
  std::vector<std::string> Found;
  for (const auto& E : std::filesystem::directory_iterator(Root + "/d")) {
    const std::string Name = E.path().filename().string();
    if (Name != "atend.eps" && Name != "filler" &&
        std::find(A.Writes.begin(), A.Writes.end(), Name) == A.Writes.end())
      Found.push_back(Name);
  }
  return Found;
}

// An earlier tmpfs is taken off first, so that mounts do not pile up. The new one is empty and
// hides the folder's own files, so the move action needs ResetDriveD after this.
bool FaultMatrix::MountD(std::size_t Size) {
  UnmountD();
  return MountTmpfs(Root + "/d", Size);
}

void FaultMatrix::UnmountD() {
  Unmount(Root + "/d");
}

RunResult FaultMatrix::VoktUnder(const std::string& Shell, const std::vector<std::string>& Args,
                                 const std::string& Redirect) {
  // The binary becomes $0 and Args become "$@", so no argument needs quoting. With exec, vokt
  // replaces the shell and keeps the limits Shell has set. Redirect follows "$@" directly, so one
  // that begins with a descriptor number must bring a space.
  std::vector<std::string> Line = {"-c", Shell + "; exec \"$0\" \"$@\"" + Redirect, VOKT_BINARY};
  Line.insert(Line.end(), Args.begin(), Args.end());
  return RunProgram("/bin/sh", Line, C("work"), Env);
}

// Both files lie outside c and d, where neither the snapshot nor Strays looks.
Launch FaultMatrix::ToFiles(const std::vector<std::string>& Args) const {
  Launch L = VoktLaunch(Args);
  L.OutFile = Root + "/stdout";
  L.ErrFile = Root + "/stderr";
  return L;
}

int FaultMatrix::RunChangingInput(const std::vector<std::string>& Args, const std::string& Input,
                                  int N, const std::function<void()>& Change) {
  return RunHoldingAt(
      Args, Input, [N](int Reads) { return Reads == N; }, Change);
}

int FaultMatrix::RunHoldingAt(const std::vector<std::string>& Args, const std::string& Input,
                              const std::function<bool(int)>& When,
                              const std::function<void()>& Change) {
  // Without the :: the name would find this member and not the free function.
  return ::RunHoldingAt(ToFiles(Args), Input, When, Change);
}
