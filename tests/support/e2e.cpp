#include "tests/support/e2e.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadHostFile(const std::string& HostPath) {
  std::ifstream In(HostPath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteHostFile(const std::string& HostPath, const std::string& Bytes) {
  std::filesystem::create_directories(std::filesystem::path(HostPath).parent_path());
  std::ofstream Out(HostPath, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// The link itself is examined, not its target, so a dangling symbolic link counts as existing.
bool HostFileExists(const std::string& HostPath) {
  return std::filesystem::exists(std::filesystem::symlink_status(HostPath));
}

std::string Banner() {
  // The notice after the version is ours; tests compare the whole first line.
  return "VOKT " VOKT_VERSION "  PC EPS file utility\r\n\r\n";
}

std::string EpsHeader(int PSOffset, int PSLen, int WMFOffset, int WMFLen, int TIFFOffset,
                      int TIFFLen, unsigned Checksum) {
  std::string H;
  // Lowest byte first whatever the host's byte order, so the signature starts with C5 D0 D3 C6.
  // The header is 4 + 6 * 4 + 2 = 30 bytes long.
  auto Put32 = [&H](std::uint32_t V) {
    for (int I = 0; I < 4; ++I)
      H.push_back(static_cast<char>((V >> (8 * I)) & 0xFF));
  };
  Put32(0xC6D3D0C5u);
  for (int V : {PSOffset, PSLen, WMFOffset, WMFLen, TIFFOffset, TIFFLen})
    Put32(static_cast<std::uint32_t>(V));
  H.push_back(static_cast<char>(Checksum & 0xFF));
  H.push_back(static_cast<char>((Checksum >> 8) & 0xFF));
  return H;
}

std::string Tail(const std::string& Text, std::size_t Count) {
  return Text.size() <= Count ? Text : Text.substr(Text.size() - Count);
}

Launch E2E::VoktLaunch(const std::vector<std::string>& Args, const std::string& Cwd) const {
  Launch L;
  L.Binary = VOKT_BINARY;
  L.Args = Args;
  L.Cwd = Cwd.empty() ? C("work") : Cwd;
  L.Env = Env;
  return L;
}

RunResult E2E::Vokt(const std::vector<std::string>& Args, const std::string& Cwd) {
  return Process(VoktLaunch(Args, Cwd)).Finish();
}

std::vector<std::string> Lines(const std::string& Bytes) {
  std::vector<std::string> Out;
  std::size_t At = 0;
  while (At < Bytes.size()) {
    // Without a further line end, End is the end of the text, so an unfinished last line is kept.
    // CR LF counts as one end, a lone CR or LF as one too: "a\r\nb" gives "a\r\n" and "b".
    std::size_t End = std::min(Bytes.find_first_of("\r\n", At), Bytes.size());
    if (End < Bytes.size())
      End += Bytes.compare(End, 2, "\r\n") == 0 ? 2u : 1u;
    Out.push_back(Bytes.substr(At, End - At));
    At = End;
  }
  return Out;
}

std::string WithoutLineEnd(const std::string& Line) {
  return Line.substr(0, Line.find_first_of("\r\n"));
}

std::string MadeSamples() {
  return VOKT_MADE_SAMPLES;
}

std::string SharedSamples() {
  const std::string Dir = VOKT_SHARED_SAMPLES;
  return HostFileExists(Dir + "/MANIFEST.md") ? Dir : "";
}

std::vector<std::string> SampleFolders() {
  std::vector<std::string> Folders{MadeSamples()};
  if (!SharedSamples().empty())
    Folders.push_back(SharedSamples());
  return Folders;
}
