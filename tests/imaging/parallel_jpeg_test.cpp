// The JPEG writer codes large pictures strip by strip on every core: the file
// must be the one the serial writer makes, byte for byte, with the same
// progress, and a cancel must stop it as it stops the serial writer, with
// nothing written.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/formats/jpeg.h"
#include "imaging/model/parallel_rows.h"
#include "platform/rtl/atomic_file_stream.h"

// Under a sanitizer the resident set is not the program's own: the address
// sanitizer keeps freed memory aside, the thread sanitizer shadows every
// byte touched.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_SANITIZER_OWNS_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_SANITIZER_OWNS_MEMORY 1
#endif
#endif

namespace kv::test {
namespace {

struct TWritten {
  std::string Bytes;
  std::vector<int32_t> Progress;
  bool Aborted = false;
};

TWritten Write(const TBitmap& B, const TIOParamsVals& Params, int32_t Threads, int32_t CancelAt = 101) {
  TKernelThreadsScope scope(Threads);
  TIOParamsVals p(nullptr);
  p.Assign(Params);
  TMemoryStream out;
  TWritten w;
  TCodecRun run;
  run.Progress.OnProgress = [&](TObject*, int32_t Per) {
    w.Progress.push_back(Per);
    if (Per >= CancelAt) run.Aborted = true;
  };
  WriteJpegStream(out, B, p, run.Progress);
  w.Aborted = run.Aborted;
  w.Bytes.assign(static_cast<const char*>(out.Memory()), size_t(out.Size()));
  return w;
}

// Odd sizes above the strips' threshold, so that the last strip, the last
// row group and the last MCU column are partial; colour spaces with row
// groups of 16 and of 8 rows; qualities from coarse (long zero runs) to
// 100 (long codes, FF bytes to stuff).
TEST(ParallelJpeg, StripsWriteTheSerialFileByteForByte) {
  struct TCase {
    int32_t W, H;
    uint8_t ColorSpace;
    int32_t Quality;
    uint8_t Dct;
  };
  const TCase cases[] = {
      {1283, 819, 2, 90, 0}, {1283, 819, 2, 10, 1}, {1031, 1037, 2, 100, 2},
      {1283, 819, 1, 75, 0}, {1031, 1037, 0, 95, 0},
  };
  for (const TCase& c : cases) {
    const auto src = PhotoLike(c.W, c.H);
    TIOParamsVals p(nullptr);
    p.JpegColorSpace = c.ColorSpace;
    p.JpegQuality = c.Quality;
    p.JpegDctMethod = c.Dct;
    const TWritten serial = Write(*src, p, 1);
    ASSERT_FALSE(serial.Aborted);
    for (int32_t threads : {2, 8}) {
      const TWritten strips = Write(*src, p, threads);
      EXPECT_FALSE(strips.Aborted);
      EXPECT_TRUE(strips.Bytes == serial.Bytes) << c.W << 'x' << c.H << " space " << int(c.ColorSpace) << " q "
                                                << c.Quality << " threads " << threads;
      EXPECT_EQ(strips.Progress, serial.Progress);
    }
  }
}

TEST(ParallelJpeg, CancelStopsLikeTheSerialWriterAndWritesNothing) {
  const auto src = PhotoLike(1283, 819);
  TIOParamsVals p(nullptr);
  p.JpegColorSpace = 2;
  p.JpegQuality = 90;
  for (int32_t cancelAt : {1, 50, 99}) {
    const TWritten serial = Write(*src, p, 1, cancelAt);
    EXPECT_TRUE(serial.Aborted);
    ASSERT_FALSE(serial.Progress.empty());
    EXPECT_EQ(serial.Progress.back(), cancelAt);
    for (int32_t threads : {1, 2, 8}) {
      const TWritten w = Write(*src, p, threads, cancelAt);
      EXPECT_TRUE(w.Aborted);
      EXPECT_EQ(w.Progress, serial.Progress) << threads << " threads";
      // Half a file in the stream would pass for a picture cut short.
      EXPECT_EQ(w.Bytes.size(), 0u) << threads << " threads, cancelled at " << cancelAt;
    }
  }
}

// A line of /proc/self/status in kB; -1 when missing.
int64_t StatusKb(const char* Field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(Field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
  return -1;
}

// Where the kernel backs every large mapping with huge pages, the first byte
// written to a slot's buffer makes 2 MB resident: the count would measure the
// machine's setting, not what the writer touches.
class TSmallPagesScope {
 public:
  TSmallPagesScope() : FWas(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0)) { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); }
  ~TSmallPagesScope() {
    if (FWas == 0) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  }

 private:
  int FWas;
};

// Saved to a file, the strips' blocks are coded as they are made and the
// coded bytes go to the file as they come: the write's memory is a few
// buffers, neither a second picture of coefficients nor the whole file.
TEST(ParallelJpeg, AFileWriteHoldsNeitherTheBlocksNorTheFile) {
#ifdef KV_SANITIZER_OWNS_MEMORY
  GTEST_SKIP() << "a sanitizer's memory would be counted: the optimised build measures this";
#endif
  TKernelThreadsScope scope(6);
  TSmallPagesScope smallPages;
  const auto src = PhotoLike(3000, 2000);
  TIOParamsVals p(nullptr);
  p.JpegQuality = 100;  // a large file: about a third of the picture
  TScratchFolder dir;
  const std::string name = dir.Path() + "/out.jpg";
  auto save = [&] {
    TAtomicFileStream file(name);
    TCodecRun run;
    WriteJpegStream(file, *src, p, run.Progress);
    ASSERT_FALSE(run.Aborted);
    file.Commit();
  };
  save();  // threads and their stacks exist from here on
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak resident set starts again from the present one
    if (!reset.flush()) GTEST_SKIP() << "the peak resident set cannot be reset here";
  }
  const int64_t before = StatusKb("VmRSS");
  save();
  const int64_t grown = (StatusKb("VmHWM") - before) * 1024;
  const int64_t fileBytes = int64_t(std::filesystem::file_size(name));
  ASSERT_GT(fileBytes, 4 << 20);
  // The strips' codes wait in their slots for their turn, more of them the
  // later the writer gets its core: what must never be held is the whole
  // file, nor the blocks (together some three times the file).
  EXPECT_LT(grown, fileBytes) << "the write took " << (grown >> 20) << " MB for a file of " << (fileBytes >> 20)
                                  << " MB";
}

}  // namespace
}  // namespace kv::test
