// The help's examples, pasted into a POSIX shell: each reaches vokt as the words it shows,
// however the folder's names could match its wild cards, and none is a command-line error.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The example lines of the help: command lines after an "Example:" or "Examples:" label,
// up to the next heading.
std::vector<std::string> Examples() {
  const RunResult R = RunProgram(VOKT_BINARY, {"--help"}, "/", {});
  std::vector<std::string> Found;
  bool InExamples = false;
  for (const std::string& L : Lines(R.Out)) {
    const std::string Line = WithoutLineEnd(L);
    if (!Line.empty() && Line[0] != ' ')
      InExamples = false;
    else if (Line == "   Examples:" || Line == "   Example:")
      InExamples = true;
    else if (InExamples && Line.rfind("     vokt ", 0) == 0)
      Found.push_back(Line.substr(5));
  }
  return Found;
}

// The words that the example gives vokt, as the help means them: split at blanks, each
// without the single quotes around it; a pipe ends them.
std::vector<std::string> MeantWords(const std::string& Example) {
  std::vector<std::string> Words;
  std::string Line = Example.substr(0, Example.find(" | "));
  for (std::size_t At = Line.find(' ') + 1; At < Line.size();) {
    std::size_t End = Line.find(' ', At);
    std::string W = Line.substr(At, End == std::string::npos ? std::string::npos : End - At);
    if (W.size() >= 2 && W.front() == '\'' && W.back() == '\'')
      W = W.substr(1, W.size() - 2);
    Words.push_back(W);
    At = End == std::string::npos ? Line.size() : End + 1;
  }
  return Words;
}

class HelpExamples : public E2E {};

TEST_F(HelpExamples, RunAsShownWhenPastedIntoAShell) {
  NEED_TOOLS("sh", "jq");
  const std::vector<std::string> All = Examples();
  ASSERT_GE(All.size(), 14u);
  // Names that an unquoted wild card or a backslash would turn into other words.
  for (const char* Name : {"a.eps", "b.eps", "fig.ps", "e1.eps", "d:lumbra.eps", "out"})
    Put(C("work/") + Name, "x");
  for (const std::string& Example : All) {
    SCOPED_TRACE(Example);
    // A stand-in vokt that writes the words it receives, one a line.
    RunResult Words =
        RunProgram(ToolPath("sh"), {"-c", "vokt() { printf '%s\\n' \"$@\" >&2; }; " + Example},
                   C("work"), Env);
    EXPECT_EQ(Words.Status, 0) << Words.Out;
    std::string Want;
    for (const std::string& W : MeantWords(Example))
      Want += W + "\n";
    EXPECT_EQ(Words.Err, Want);
    // The real one takes them without a command-line error.
    const std::string Dir = std::filesystem::path(VOKT_BINARY).parent_path();
    RunResult Real = RunProgram(ToolPath("sh"), {"-c", Example}, C("work"), [&] {
      auto E = Env;
      const std::string Path = E.count("PATH") ? E["PATH"] : "";
      E["PATH"] = Dir + ":" + (Path.empty() ? "/usr/bin:/bin" : Path);
      return E;
    }());
    for (const char* Error :
         {"syntax error", "unknown command", "already specified", "vokt: not found"})
      EXPECT_EQ(Real.Err.find(Error), std::string::npos) << Real.Err;
  }
}

} // namespace
