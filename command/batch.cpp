#include "command/batch.h"

#include "command/command_line.h"
#include "dos/runtime.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// "drive A: is not mapped (set VOKT_DRIVE_A to a folder)" when the search or the file
// failed because Name's drive names no folder; empty otherwise.
std::string Unmapped(std::string_view Name, int Code) {
  if (Code != DriveNotReady)
    return "";
  const std::string Full = FExpand(Name);
  if (Full.size() < 2 || Full[1] != ':' || DriveMapped(Full[0]))
    return "";
  return std::string("drive ") + Full[0] + ": is not mapped (set VOKT_DRIVE_" + Full[0] +
         " to a folder)";
}

} // namespace

std::string Unable(std::string_view Verb, std::string_view Name, int Code) {
  std::string Text = "unable to " + std::string(Verb) + " " + std::string(Name);
  if (std::string Why = Unmapped(Name, Code); !Why.empty())
    Text += ": " + Why;
  return Text;
}

bool OpenOrReport(File& F, std::string_view Name, Access Mode, std::string* Why) {
  Assign(F, Name);
  Reset(F, Mode);
  if (int Code = IOResult(); Code != 0) {
    std::string Text = Unable("open", Name, Code);
    Message(Text);
    if (Why != nullptr)
      *Why = std::move(Text);
    return true;
  }
  return false;
}

bool CreateOrReport(File& F, std::string_view Name) {
  Assign(F, Name);
  Rewrite(F);
  if (int Code = IOResult(); Code != 0) {
    Message(Unable("create", Name, Code));
    return true;
  }
  return false;
}

void NoMatchMessage(std::string_view, std::string_view Why) {
  Message(Why);
}

namespace {

// Tells that the search for Pattern, which ended with the code Code at once, found nothing.
void ReportNoMatch(const Path& Pattern, int Code, NoMatchReport NoMatch) {
  std::string Why = Unmapped(Pattern, Code);
  if (Why.empty() && Code == PathNotFound) {
    std::string Dir = FSplit(Pattern).Dir;
    if (Dir.size() > 3 && Dir.back() == '\\')
      Dir.pop_back();
    Why = "no folder " + Dir;
  }
  if (Why.empty())
    Why = "no file matches " + Pattern.Str();
  (NoMatch != nullptr ? NoMatch : NoMatchMessage)(Pattern, Why);
}

} // namespace

bool FullName(std::string_view Name, const FileExt& Ext, std::string_view Given, Path& Full) {
  std::string Expanded = FExpand(Name);
  // A dot in a folder name counts too: "C:\ART\LOGO" gains ".EPS", but "C:\A.B\LOGO" stays as it
  // is.
  if (Expanded.find('.') == std::string::npos)
    Expanded += "." + Ext.Str();
  if (Expanded.size() > Path::Capacity()) {
    Message("name too long: ", Given.empty() ? std::string_view(Expanded) : Given);
    return true;
  }
  // Full is written last because CheckMainFile passes MainFN as Name, Given and Full at once.
  Full = Expanded;
  return false;
}

bool CheckMainFile(Path& MainFN) {
  if (MainFN.Empty()) {
    Message("you must specify the name of an EPS file");
    return true;
  }
  return FullName(MainFN, "EPS", MainFN, MainFN);
}

namespace {

// The place of the file in hand: its number from 1, and how many the batch has.
std::size_t Place = 0, PlaceCount = 0;

void InBatch(std::size_t Number, std::size_t Count) {
  Place = Number;
  PlaceCount = Count;
}

} // namespace

std::string BatchPlace() {
  if (PlaceCount < 2)
    return "";
  return " (" + std::to_string(Place) + " of " + std::to_string(PlaceCount) + ")";
}

void ForEachMatch(const Path& Name, const FileWorker& Worker, NoMatchReport NoMatch) {
  if (!HasWildCards(Name)) {
    InBatch(1, 1);
    Worker(Name);
    return;
  }
  // A full name's directory part ends with "\".
  Path Dir = FSplit(Name).Dir;
  SearchRec Entry;
  FindFirst(Name, AnyFile, Entry);
  if (DosError != 0)
    ReportNoMatch(Name, DosError, NoMatch);
  // The search takes every match when it starts, so the count is known before the first.
  const std::size_t Count = Entry.Matches.size();
  for (std::size_t Number = 1; DosError == 0; ++Number) {
    std::string FullName = Dir.Str() + Entry.Name;
    InBatch(Number, Count);
    Worker(FullName);
    FindNext(Entry);
  }
  InBatch(0, 0);
}

namespace {

struct Batch {
  FileWorker Worker;
  std::vector<std::string> Names;
  std::vector<std::string> Subjects;
  std::vector<std::size_t> FirstOf; // the first match whose subject is the same file, or itself
};

void RunOne(void* Context, std::size_t I) {
  auto* B = static_cast<Batch*>(Context);
  InBatch(I + 1, B->Names.size());
  if (B->FirstOf[I] != I) {
    WriteLn(StdOutput, B->Subjects[I], " is the same file as ", B->Subjects[B->FirstOf[I]],
            ": done once");
    return;
  }
  B->Worker(B->Names[I]);
}

// Which subjects are a file that an earlier one is. One that is no file (yet), or that has
// no name, is its own.
std::vector<std::size_t> FirstOfEach(const std::vector<std::string>& Names) {
  std::vector<std::size_t> FirstOf(Names.size());
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> Seen;
  IOCheckOff Quiet;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    FileStamp Stamp;
    FirstOf[I] = I;
    if (Names[I].empty())
      continue;
    GetNameStamp(Names[I], Stamp);
    if (IOResult() == 0)
      FirstOf[I] = Seen.emplace(std::make_pair(Stamp.Device, Stamp.Inode), I).first->second;
  }
  return FirstOf;
}

} // namespace

std::vector<int> ForEachMatchSideBySide(const Path& Name, const FileWorker& Worker,
                                        void (*Started)(), const SubjectOf& Subject) {
  Batch B{Worker, {}, {}, {}};
  if (!HasWildCards(Name)) {
    B.Names.push_back(Name.Str());
    B.FirstOf.push_back(0);
    std::vector<int> Results(1);
    RunSideBySide(1, 1, RunOne, &B, Results.data());
    return Results;
  }
  // The matches are taken first, as the search delivers them, so that a worker that
  // creates files in the folder does not change the batch.
  Path Dir = FSplit(Name).Dir;
  SearchRec Entry;
  FindFirst(Name, AnyFile, Entry);
  if (DosError != 0)
    ReportNoMatch(Name, DosError, nullptr);
  while (DosError == 0) {
    B.Names.push_back(Dir.Str() + Entry.Name);
    FindNext(Entry);
  }
  for (const std::string& Match : B.Names)
    B.Subjects.push_back(Subject != nullptr ? Subject(Match) : Match);
  B.FirstOf = FirstOfEach(B.Subjects);
  std::vector<int> Results(B.Names.size());
  RunSideBySide(B.Names.size(), static_cast<std::size_t>(JobSlots()), RunOne, &B, Results.data(),
                Started);
  // A match done as an earlier one has no verdict of its own.
  std::vector<int> Done;
  for (std::size_t I = 0; I < Results.size(); ++I)
    if (B.FirstOf[I] == I)
      Done.push_back(Results[I]);
  return Done;
}

void ForEachMainFile(Path MainFN, const FileWorker& Worker, NoMatchReport NoMatch) {
  if (CheckMainFile(MainFN))
    return;
  ForEachMatch(MainFN, Worker, NoMatch);
}
