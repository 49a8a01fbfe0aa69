#include "dcs/build_dcs.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "command/in_place.h"
#include "container/append.h"
#include "container/output_names.h"
#include "eps/eps_layout.h"
#include "postscript/bounding_box.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t PlateFirst = cmdCyanPlate;
constexpr std::size_t PlateLast = cmdBlackPlate;

using ColorName = BoundedString<8>;
const std::array<ColorName, PlateLast + 1> PlateColors = [] {
  std::array<ColorName, PlateLast + 1> Colors{};
  Colors[cmdCyanPlate] = "Cyan";
  Colors[cmdMagentaPlate] = "Magenta";
  Colors[cmdYellowPlate] = "Yellow";
  Colors[cmdBlackPlate] = "Black";
  return Colors;
}();

// Completed plate names, indexed by the plate commands; empty for an absent plate.
using PlateNames = std::array<Path, PlateLast + 1>;

// Whether the file exists with a size that 32-bit positions cannot hold.
bool FileTooLarge(const Path& Name) {
  IOCheckOff Unchecked;
  File F;
  Assign(F, Name);
  Reset(F, Access::ReadOnly);
  const bool Large = IOResult() == 0 && FileSize(F) == INT32_MAX;
  Close(F);
  IOResult();
  return Large;
}

// The box of the first plate that gives one; every later plate that gives one is compared
// with it. A plate that cannot be read is reported (by ReadBoundingBox) and still listed;
// one too large for 32-bit positions is refused, as a build refuses such an input, and a
// set without any box has nothing to state: the main file is then not written. True when
// it is not, after the message that says why.
bool CheckBoundingBoxes(const Path& MainFN, const PlateNames& PlateFN, BBox& MainBox) {
  bool HaveMain = false;
  bool TooLarge = false;
  for (std::size_t P = PlateFirst; P <= PlateLast; ++P) {
    if (PlateFN[P].Empty())
      continue;
    BBox Box;
    if (ReadBoundingBox(PlateFN[P], Box)) {
      TooLarge = TooLarge || FileTooLarge(PlateFN[P]);
      continue;
    }
    // A plate whose comment gives no box describes nothing, and its box is never written.
    if (Box.Values == NoBox.Values)
      continue;
    if (!HaveMain) {
      MainBox = Box;
      HaveMain = true;
    } else if (Box.Values != MainBox.Values) {
      Warning("different bounding boxes");
    }
  }
  if (TooLarge) {
    Message(MainFN, " not built: a plate is too large");
    return true;
  }
  if (!HaveMain) {
    Message(MainFN, " not built: no plate gives a bounding box");
    return true;
  }
  return false;
}

// Would creating the main file MainFN empty this input, if there is one?
bool OverwritesInput(const Path& MainFN, const Path& Name) {
  return !Name.Empty() && IsInput(MainFN, Name);
}

// The lines of the PostScript text, each to be ended with CR LF.
std::vector<Str255> CommentLines(const Path& MainFN, const PlateNames& PlateFN,
                                 const BBox& MainBox) {
  std::vector<Str255> Lines;
  Lines.emplace_back("%!PS-Adobe-3.0 EPSF-3.0");
  Str255 Line = "%%BoundingBox:";
  for (double Value : MainBox.Values) {
    Line.Append(' ');
    Line.Append(NumberText(Value));
  }
  Lines.push_back(Line);
  Line = "%%DocumentProcessColors:";
  for (std::size_t P = PlateFirst; P <= PlateLast; ++P) {
    if (PlateFN[P].Empty())
      continue;
    Line.Append(' ');
    Line.Append(PlateColors[P].View());
  }
  Lines.push_back(Line);
  const Path MainDir = DirPart(MainFN);
  for (std::size_t P = PlateFirst; P <= PlateLast; ++P) {
    if (PlateFN[P].Empty())
      continue;
    // Readers on a host that tells case apart look for the plate as it is spelt there.
    std::string Name = HostSpelling(PlateFN[P]);
    if (DirPart(PlateFN[P]) == MainDir)
      Name.erase(0, Name.find_last_of(":\\") + 1);
    Line = "%%";
    Line.Append(PlateColors[P].View());
    Line.Append("Plate: ");
    Line.Append(Name);
    Lines.push_back(Line);
  }
  Lines.emplace_back("%%EndComments");
  Lines.emplace_back("gsave");
  Lines.emplace_back("grestore");
  return Lines;
}

// The previews are checked before the main file is created, as a build checks its inputs:
// each must be a regular file that is not empty, and the file must end where the header's
// offsets can say. One that cannot be opened is left to the append, which reports it and
// leaves it out. True when one is refused, after its message.
bool PreviewsRefused(const Path& TIFFName, const Path& WMFName, std::int64_t TextLen) {
  std::int64_t End = EPSHeaderSize + TextLen;
  for (const Path* Name : {&TIFFName, &WMFName}) {
    if (Name->Empty())
      continue;
    File In;
    SectionInput Got = OpenSection(In, *Name, false, End);
    if (Got == SectionInput::Refused)
      return true;
    if (Got == SectionInput::Ready)
      Close(In);
  }
  return false;
}

} // namespace

Path DirPart(const Str255& Name) {
  std::size_t Last = Name.View().find_last_of(":\\");
  if (Last == std::string_view::npos)
    return Path();
  return Path(Name.View().substr(0, Last));
}

void PutLine(File& F, const Str255& S) {
  BlockWrite(F, S.Data(), static_cast<std::int32_t>(S.Length()));
  BlockWrite(F, "\r\n", 2);
}

std::string NumberText(double Value) {
  // Rounded as the decimal digits of the shortest text that reads back as the value: the
  // fourth decimal decides as it stands in the number the plate wrote.
  std::array<char, 64> Buf{};
  auto Result =
      std::to_chars(Buf.data(), Buf.data() + Buf.size(), Value, std::chars_format::scientific);
  std::string_view Shortest(Buf.data(), static_cast<std::size_t>(Result.ptr - Buf.data()));
  const bool Negative = Shortest[0] == '-';
  if (Negative)
    Shortest.remove_prefix(1);
  const std::size_t E = Shortest.find('e');
  std::string Mantissa;
  for (char C : Shortest.substr(0, E))
    if (C != '.')
      Mantissa += C;
  int Exponent = 0;
  std::from_chars(Shortest.data() + E + 1 + (Shortest[E + 1] == '+'),
                  Shortest.data() + Shortest.size(), Exponent);

  // The value as integer digits and at least four decimals.
  const long Before = Exponent + 1; // digits before the point
  std::string Digits, Fraction;
  if (Before <= 0) {
    Digits = "0";
    Fraction = std::string(static_cast<std::size_t>(-Before), '0') + Mantissa;
  } else if (static_cast<std::size_t>(Before) >= Mantissa.size()) {
    Digits = Mantissa + std::string(static_cast<std::size_t>(Before) - Mantissa.size(), '0');
  } else {
    Digits = Mantissa.substr(0, static_cast<std::size_t>(Before));
    Fraction = Mantissa.substr(static_cast<std::size_t>(Before));
  }
  Fraction.resize(std::max<std::size_t>(Fraction.size(), 4), '0');
  const bool Up = Fraction[3] >= '5';
  Digits += Fraction.substr(0, 3);
  for (std::size_t I = Digits.size(); Up && I-- > 0;) {
    if (Digits[I] != '9') {
      ++Digits[I];
      break;
    }
    Digits[I] = '0';
    if (I == 0)
      Digits.insert(Digits.begin(), '1');
  }

  std::string Text = Negative ? "-" : "";
  Text += Digits.substr(0, Digits.size() - 3);
  Text += '.';
  Text += Digits.substr(Digits.size() - 3);
  while (Text.back() == '0')
    Text.pop_back();
  if (Text.back() == '.')
    Text.pop_back();
  return Text;
}

void BuildDCS(const CommandState& State) {
  const auto& Asserted = State.Asserted;
  const auto& CmdPars = State.CmdPars;
  bool Named = false;
  for (std::size_t P = PlateFirst; P <= PlateLast; ++P)
    Named = Named || (Asserted[P] && !CmdPars[P].Empty());
  if (!Named) {
    Message("you must specify at least one color plate to build a DCS file");
    return;
  }
  if (State.MainFN.Empty()) {
    Message("you must specify a destination file name");
    return;
  }
  // A name too long to hold is refused rather than cut into the name of another file.
  PlateNames PlateFN{};
  for (std::size_t P = PlateFirst; P <= PlateLast; ++P)
    if (Asserted[P] && FullName(CmdPars[P], "EPS", CmdPars[P], PlateFN[P]))
      return;
  Path MainFN;
  if (FullName(State.MainFN, "EPS", State.MainFN, MainFN))
    return;
  Path TIFFName, WMFName;
  // A preview without a name is looked for next to the main file, with its base name.
  if (Asserted[cmdExtractTIFF] && PreviewName(CmdPars[cmdExtractTIFF], MainFN, "TIF", TIFFName))
    return;
  if (Asserted[cmdExtractWMF] && PreviewName(CmdPars[cmdExtractWMF], MainFN, "WMF", WMFName))
    return;
  bool Clash = OverwritesInput(MainFN, TIFFName) || OverwritesInput(MainFN, WMFName);
  for (std::size_t P = PlateFirst; P <= PlateLast; ++P)
    Clash = Clash || OverwritesInput(MainFN, PlateFN[P]);
  if (Clash) {
    Message("output file ", MainFN, " is also input file");
    return;
  }

  BBox MainBox;
  if (CheckBoundingBoxes(MainFN, PlateFN, MainBox))
    return;
  const std::vector<Str255> Lines = CommentLines(MainFN, PlateFN, MainBox);
  std::int64_t TextLen = 0;
  for (const Str255& Line : Lines)
    TextLen += static_cast<std::int64_t>(Line.Length()) + 2;
  if (PreviewsRefused(TIFFName, WMFName, TextLen))
    return;

  // A main file made here goes again when the build fails (a full disk, the interrupt key).
  File Out;
  (void)HoldIfNew(Out, MainFN.View());
  if (CreateOrReport(Out, MainFN)) {
    ReleaseUnfinished();
    return;
  }
  WriteLn(StdOutput, "Building ", MainFN);
  const bool WithHeader = !TIFFName.Empty() || !WMFName.Empty();
  EPSHeader Header;
  if (WithHeader)
    BeginBinaryEPS(Out, Header, EPSHeaderSize);
  for (const Str255& Line : Lines)
    PutLine(Out, Line);
  if (WithHeader) {
    EndSection(Out, Header.PSOffset, Header.PSLen);
    if (!TIFFName.Empty())
      ConcatFile(Out, TIFFName, Header.TIFFOffset, Header.TIFFLen, "TIFF");
    if (!WMFName.Empty())
      ConcatFile(Out, WMFName, Header.WMFOffset, Header.WMFLen, "WMF");
    EndBinaryEPS(Out, Header);
  }
  Close(Out);
  ReleaseUnfinished();
}
