// The move of deferred comments in files past 2 GiB and past 4 GiB, where a 32-bit position
// or count would stop short or wrap: the header takes the trailer's values, a value's
// continuation lines come along from where they stand, and everything between stays. The
// files are sparse (a hole of zeros between header and trailer), and so is the result.

#include "tests/support/e2e.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t GiB = std::uintmax_t{1} << 30;

const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Pages: (atend)\n"
                         "%%DocumentSuppliedResources: (atend)\n%%EndComments\n";
const std::string Trailer = "\n%%Trailer\n%%Pages: 7\n%%DocumentSuppliedResources:\n"
                            "%%+ font CMR10\n%%+ font CMSY10\n%%EOF\n";
const std::string MovedHead = "%!PS-Adobe-3.0 EPSF-3.0\n%%Pages: 7\n"
                              "%%DocumentSuppliedResources:\n%%+ font CMR10\n%%+ font CMSY10\n"
                              "%%EndComments\n";
const std::string MovedTrailer = "\n%%Trailer\n%%EOF\n";

// Head, a hole up to At, Trailer at At.
void PutSparse(const std::string& HostPath, std::uintmax_t At) {
  WriteHostFile(HostPath, Head);
  fs::resize_file(HostPath, At);
  std::ofstream(HostPath, std::ios::binary | std::ios::app) << Trailer;
}

std::string ReadAt(const std::string& HostPath, std::uintmax_t At, std::size_t Count) {
  std::ifstream F(HostPath, std::ios::binary);
  F.seekg(static_cast<std::streamoff>(At));
  std::string S(Count, '\0');
  F.read(S.data(), static_cast<std::streamsize>(Count));
  S.resize(static_cast<std::size_t>(F.gcount()));
  return S;
}

class MoveLarge : public E2E {
protected:
  void ExpectMoved(std::uintmax_t At) {
    const std::string Host = C("work/image.eps");
    PutSparse(Host, At);
    RunResult R = Vokt({"image", "/s"});
    EXPECT_EQ(R.Out, Banner() + "Reading C:\\WORK\\IMAGE.EPS\r\nRewriting C:\\WORK\\IMAGE.EPS\r\n");
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    const std::uintmax_t Size = At + Trailer.size() - Head.size() + MovedHead.size() -
                                (Trailer.size() - MovedTrailer.size());
    ASSERT_EQ(fs::file_size(Host), Size);
    EXPECT_EQ(ReadAt(Host, 0, MovedHead.size() + 8), MovedHead + std::string(8, '\0'));
    EXPECT_EQ(ReadAt(Host, Size - MovedTrailer.size() - 8, MovedTrailer.size() + 8),
              std::string(8, '\0') + MovedTrailer);
    // The zeros between were left as holes, not written.
    struct stat St {};
    ASSERT_EQ(stat(Host.c_str(), &St), 0);
    EXPECT_LT(static_cast<std::uintmax_t>(St.st_blocks) * 512, 1u << 20);

    // Nothing is left to move, and the file stays as it is.
    R = Vokt({"image", "/s"});
    EXPECT_EQ(R.Out,
              Banner() + "Reading C:\\WORK\\IMAGE.EPS\r\nC:\\WORK\\IMAGE.EPS: nothing to move\r\n");
    EXPECT_EQ(fs::file_size(Host), Size);
  }
};

// The trailer 100 bytes past 2 GiB: a 32-bit size stops the walk before it.
TEST_F(MoveLarge, ATrailerPast2GiB) {
  ExpectMoved(2 * GiB + 100);
}

// Past 4 GiB: a position taken as 32 bits unsigned wraps to the file's start.
TEST_F(MoveLarge, ATrailerPast4GiB) {
  ExpectMoved(4 * GiB + 100);
}

} // namespace
