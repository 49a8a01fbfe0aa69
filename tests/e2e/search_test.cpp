// What a wild card visits: its matches sorted by their upper-case names, whatever order
// the host directory keeps, and never a host name that would name another file.

#include "tests/support/e2e.h"

#include <algorithm>
#include <cctype>

namespace {

// The names of the lines a batch wrote on standard error, one per file.
std::vector<std::string> Named(const std::string& Err, const std::string& Dir) {
  std::vector<std::string> Names;
  const std::string Head = "VOKT: " + Dir;
  for (std::size_t At = Err.find(Head); At != std::string::npos; At = Err.find(Head, At + 1))
    Names.push_back(
        Err.substr(At + Head.size(), Err.find(' ', At + Head.size()) - At - Head.size()));
  return Names;
}

std::string UpperDir(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

class WildCards : public E2E {};

// Sorted by bytes after upper-casing: "." before "1", digits before letters, "_" after
// them, and a UTF-8 name (bytes above 127) last.
TEST_F(WildCards, WildCardsVisitTheirMatchesSortedByUpperCaseName) {
  const std::vector<std::string> Sorted = {"1.eps",  "a.eps",  "A1.eps", "b.EPS",
                                           "Bc.eps", "_u.eps", "~t.eps", "\xc3\xa9.eps"};
  const std::vector<std::string> Want = {"1.EPS",  "A.EPS",  "A1.EPS", "B.EPS",
                                         "BC.EPS", "_U.EPS", "~T.EPS", "\xc3\xa9.EPS"};
  // Created in reverse order in one folder and in order in the other, so that at least one
  // of them differs from the order the host keeps.
  for (const char* Sub : {"reverse", "forward"}) {
    SCOPED_TRACE(Sub);
    std::vector<std::string> Order = Sorted;
    if (std::string(Sub) == "reverse")
      std::reverse(Order.begin(), Order.end());
    for (const std::string& Name : Order)
      Put(C("work/") + Sub + "/" + Name, "%!PS-Adobe-3.0\n");
    RunResult R = Vokt({std::string(Sub) + "\\*.eps"});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(Named(R.Err, "C:\\WORK\\" + UpperDir(Sub) + "\\"), Want) << R.Err;
  }
}

// A host name holding "\" or ":" is left out: joined to its folder it would name another
// file ("a\..\..\x.eps" in C:\WORK names C:\X.EPS), which the pattern never matched.
TEST_F(WildCards, HostNamesThatDosCannotNameAreLeftOut) {
  const std::string Atend = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
                            "showpage\n%%Trailer\n%%BoundingBox: 0 0 1 1\n";
  Put(C("x.eps"), Atend);
  Put(C("work/a\\..\\..\\x.eps"), Atend);
  Put(C("work/b:x.eps"), Atend);
  Put(C("work/ok.eps"), Atend);
  RunResult Report = Vokt({"*.eps"});
  EXPECT_EQ(Report.Out, Banner());
  EXPECT_EQ(Report.Err, "VOKT: C:\\WORK\\OK.EPS is an EPS file without binary part\r\n");
  RunResult Move = Vokt({"*.eps", "/s"});
  EXPECT_EQ(Move.Status, 0);
  EXPECT_EQ(Move.Out.find("X.EPS"), std::string::npos) << Move.Out;
  EXPECT_NE(Get(C("work/ok.eps")), Atend); // the batch ran: its one match was rewritten
  EXPECT_EQ(Get(C("x.eps")), Atend);
  EXPECT_EQ(Get(C("work/a\\..\\..\\x.eps")), Atend);
  EXPECT_EQ(Get(C("work/b:x.eps")), Atend);
}

} // namespace
