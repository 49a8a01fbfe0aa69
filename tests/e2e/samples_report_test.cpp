// The structure report of every DOS EPS sample against the header values recorded in the
// samples' manifest (a plain header dump, and epstool's "doseps:" line where it read it).

#include "tests/support/e2e.h"

#include <filesystem>
#include <regex>
#include <sstream>

namespace {

// Checks the program's structure report on real DOS EPS samples against figures recorded
// beforehand. DosEpsSamples turns each matching manifest line into a Sample, ExpectedReport
// renders that Sample as the exact text the program should print, and the test runs the program on
// the file and compares the two. Where the manifest also holds a "doseps:" line, the parsed
// sections are checked against it as well, so the two records must agree.
struct Section {
  std::string Name; // as the report labels it
  long long Offset = 0, Length = 0;
  bool Present = false, Outside = false;
};

struct Sample {
  std::string File;
  std::vector<Section> Sections; // PostScript, TIFF, WMF
  std::string EpstoolLine;       // "ps=30 3020  wmf=0 0  tiff=3050 228516", or empty
};

std::vector<Sample> DosEpsSamples(const std::string& Manifest) {
  std::vector<Sample> Out;
  std::regex Entry(R"(^- \*\*([^*]+)\*\* \(\d+ B\):.*raw: kind=DOS-EPS (.*)$)");
  // Groups 3 to 5 take part only when a section is present: "TIFF=3050+228516 OUTSIDE" gives
  // offset 3050, length 228516 and a matched group 5.
  std::regex Field(R"((PS|TIFF|WMF)=(none|(-?\d+)\+(-?\d+)( OUTSIDE)?))");
  std::regex Doseps(R"(doseps: (ps=-?\d+ -?\d+  wmf=-?\d+ -?\d+  tiff=-?\d+ -?\d+))");
  std::istringstream In(Manifest);
  std::string Line;
  while (std::getline(In, Line)) {
    std::smatch M;
    if (!std::regex_search(Line, M, Entry))
      continue;
    Sample S;
    S.File = M[1];
    std::string Raw = M[2];
    for (const char* Name : {"PS", "TIFF", "WMF"}) {
      Section Sec;
      Sec.Name = std::string(Name) == "PS" ? "PostScript" : Name;
      for (std::sregex_iterator I(Raw.begin(), Raw.end(), Field), End; I != End; ++I) {
        if ((*I)[1] != Name)
          continue;
        Sec.Present = (*I)[2] != "none";
        // With "none" the number groups are empty, and std::stoll would throw on them.
        if (Sec.Present) {
          Sec.Offset = std::stoll((*I)[3]);
          Sec.Length = std::stoll((*I)[4]);
          Sec.Outside = (*I)[5].matched;
        }
        break;
      }
      // Pushed even when no field was found, so that the report still expects a "no ... section"
      // entry for it.
      S.Sections.push_back(Sec);
    }
    std::smatch D;
    if (std::regex_search(Line, D, Doseps))
      S.EpstoolLine = D[1];
    Out.push_back(S);
  }
  return Out;
}

std::string ExpectedReport(const std::string& DosName, const Sample& S) {
  std::string R = "Structure of " + DosName + "\r\n\r\n";
  for (const Section& Sec : S.Sections) {
    if (!Sec.Present) {
      R += "  no " + Sec.Name + " section\r\n\r\n";
      continue;
    }
    std::string Label = "  " + Sec.Name + " section starting at offset ";
    R += Label + std::to_string(Sec.Offset) + "\r\n";
    // Five columns fewer than the label leave room for "size ", which lines the length up under
    // the offset.
    R += std::string(Label.size() - 5, ' ') + "size " + std::to_string(Sec.Length) + "\r\n";
    if (Sec.Outside)
      R += "  " + Sec.Name + " section corrupted\r\n";
    R += "\r\n";
  }
  return R;
}

class SamplesReport : public E2E {};

TEST_F(SamplesReport, ReportOfEveryDosEpsSampleMatchesTheManifest) {
  for (const std::string& Dir : SampleFolders()) {
    SCOPED_TRACE(Dir);
    std::vector<Sample> Samples = DosEpsSamples(ReadHostFile(Dir + "/MANIFEST.md"));
    // Without a minimum, a manifest that no longer matched the pattern would leave the loop empty
    // and the test passing.
    ASSERT_GE(Samples.size(), 15u);
    Env["VOKT_DRIVE_S"] = Dir; // read only
    for (const Sample& S : Samples) {
      SCOPED_TRACE(S.File);
      std::string Upper = S.File;
      for (char& Ch : Upper)
        Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
      RunResult R = Vokt({"s:\\" + S.File});
      EXPECT_EQ(R.Out, Banner() + ExpectedReport("S:\\" + Upper, S));
      EXPECT_EQ(R.Err, "");
      if (!S.EpstoolLine.empty()) {
        auto Find = [&S](const char* Name) {
          // An absent section counts as "0 0", the form the recorded line uses.
          for (const Section& Sec : S.Sections)
            if (Sec.Name == Name)
              return Sec.Present ? std::to_string(Sec.Offset) + " " + std::to_string(Sec.Length)
                                 : std::string("0 0");
          return std::string();
        };
        EXPECT_EQ(S.EpstoolLine,
                  "ps=" + Find("PostScript") + "  wmf=" + Find("WMF") + "  tiff=" + Find("TIFF"));
      }
    }
  }
}

} // namespace
