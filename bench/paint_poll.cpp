// Times a viewer's first paint as a user sees it: starts the viewer, reads
// the screen back again and again (GetImage on the root window, which shows
// what the X server holds, window manager and compositing-free frame
// included) and notes when the picture's area matches the screen the viewer
// settles on. The clock starts just before the fork.
//
//   paint_poll [--runs N] [--settle MS] [--timeout S] [--tolerance T]
//              [--share F] LABEL 'COMMAND' [LABEL 'COMMAND' ...]
//
// For each command, twice (the first start may differ: settings written,
// files cached), the second kept: start it, wait until the screen stays the same for
// --settle ms (default 1500), keep that screen as its reference and the
// rectangle that differs from the empty desktop as its area, end it. Then N
// rounds (default 5), the commands in turns (A B C, B C A, ...), each started
// on an empty desktop, ended (SIGTERM) --settle ms after its area showed
// the reference.
// Per run two times: "picture", the first read in which at least --share
// (default 0.99) of the area's pixels lie within --tolerance (default 40) of
// the reference in every channel: the picture is there, perhaps from a quick
// reduced decode; "settled", the first read equal to the reference. A time is
// taken when the read's reply arrived (what the screen held at the latest
// then); "read" gives how long one read of the area took (the resolution).
//
// Prints one line per run ("run LABEL picture_ms settled_ms") and then one
// per command: "median LABEL picture_ms settled_ms read_ms". Fails with a
// message when a viewer shows nothing, never settles or never reaches its
// reference again in a run (window placed elsewhere, dialogs, ...); with
// PAINT_POLL_DUMP=FOLDER it writes what it saw there.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void Die(const std::string& Msg) {
  std::fprintf(stderr, "paint_poll: %s\n", Msg.c_str());
  std::exit(1);
}

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

struct TShot {
  std::vector<uint32_t> Px;  // 32 bits a pixel (depth 24 in ZPixmap)
};

class TScreen {
 public:
  TScreen() {
    FConn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConn)) Die("cannot connect to the display (DISPLAY)");
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(FConn)).data;
    FRoot = s->root;
    FWidth = s->width_in_pixels;
    FHeight = s->height_in_pixels;
    if (s->root_depth != 24 && s->root_depth != 32) Die("the screen needs a depth of 24 or 32");
  }
  ~TScreen() { xcb_disconnect(FConn); }
  TRect Whole() const { return {0, 0, FWidth, FHeight}; }

  // The area as the server holds it now.
  bool Read(const TRect& R, TShot& Out) {
    xcb_get_image_cookie_t c =
        xcb_get_image(FConn, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, int16_t(R.X), int16_t(R.Y), uint16_t(R.W),
                      uint16_t(R.H), 0x00ffffffu);
    xcb_get_image_reply_t* r = xcb_get_image_reply(FConn, c, nullptr);
    if (!r) return false;
    const size_t n = size_t(R.W) * size_t(R.H);
    const int len = xcb_get_image_data_length(r);
    if (size_t(len) < n * 4) {
      std::free(r);
      Die("unexpected image format (not 32 bits a pixel)");
    }
    Out.Px.resize(n);
    std::memcpy(Out.Px.data(), xcb_get_image_data(r), n * 4);
    std::free(r);
    return true;
  }

 private:
  xcb_connection_t* FConn = nullptr;
  xcb_window_t FRoot = 0;
  int FWidth = 0, FHeight = 0;
};

struct TViewer {
  std::string Label, Command;
  TRect Area;
  std::vector<TShot> References;  // over Area: the screens it settled on
  TShot Empty;
  std::vector<double> Picture, Settled;
};

struct TOptions {
  int Runs = 5;
  int SettleMs = 1500;
  int TimeoutS = 30;
  int Tolerance = 40;
  double Share = 0.99;
};

pid_t Start(const std::string& Command) {
  const pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    setpgid(0, 0);  // a group of its own: the viewer's helpers end with it
    execl("/bin/sh", "sh", "-c", ("exec " + Command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

void Stop(pid_t Pid) {
  kill(-Pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    int status = 0;
    if (waitpid(Pid, &status, WNOHANG) == Pid) {
      kill(-Pid, SIGKILL);  // helpers left behind
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-Pid, SIGKILL);
  waitpid(Pid, nullptr, 0);
}

bool Exited(pid_t Pid, int& Status) { return waitpid(Pid, &Status, WNOHANG) == Pid; }

// Share of pixels within the tolerance in every channel, and whether all are equal.
void Compare(const TShot& A, const TShot& B, int Tol, double& Share, bool& Equal) {
  size_t close = 0;
  Equal = true;
  const size_t n = A.Px.size();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = A.Px[i] & 0xffffffu, b = B.Px[i] & 0xffffffu;
    if (a == b) {
      ++close;
      continue;
    }
    Equal = false;
    const int d0 = std::abs(int(a & 0xff) - int(b & 0xff));
    const int d1 = std::abs(int((a >> 8) & 0xff) - int((b >> 8) & 0xff));
    const int d2 = std::abs(int(a >> 16) - int(b >> 16));
    if (d0 <= Tol && d1 <= Tol && d2 <= Tol) ++close;
  }
  Share = n ? double(close) / double(n) : 1.0;
}

bool Same(const TShot& A, const TShot& B) { return A.Px == B.Px; }

// With PAINT_POLL_DUMP=FOLDER, what a failed run saw and what it waited for,
// as PPM files (LABEL-screen.ppm, LABEL-reference.ppm), and each screen a
// viewer settled on (LABEL-layout-N.ppm).
void DumpShot(const TViewer& V, const TShot& S, const std::string& Kind) {
  const char* dir = std::getenv("PAINT_POLL_DUMP");
  if (!dir || !*dir) return;
  const std::string path = std::string(dir) + "/" + V.Label + "-" + Kind + ".ppm";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", V.Area.W, V.Area.H);
  for (uint32_t p : S.Px) {
    const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}
void Dump(const TViewer& V, const TShot& Screen) {
  DumpShot(V, Screen, "screen");
  DumpShot(V, V.References[0], "reference");
}

// Waits until the area holds what it held on the empty desktop (the last
// viewer's window gone).
void WaitEmpty(TScreen& Scr, const TViewer& V) {
  TShot s;
  const auto t0 = Clock::now();
  while (MsSince(t0) < 10000) {
    if (Scr.Read(V.Area, s) && Same(s, V.Empty)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Die("the desktop did not come back empty after " + V.Label);
}

void Calibrate(TScreen& Scr, TViewer& V, const TShot& Desktop, const TOptions& O) {
  const TRect whole = Scr.Whole();
  const pid_t pid = Start(V.Command);
  TShot last, now;
  Scr.Read(whole, last);
  auto stableSince = Clock::now();
  const auto t0 = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0;
    if (Exited(pid, status)) Die(V.Label + " ended before it settled (status " + std::to_string(status) + ")");
    if (MsSince(t0) > O.TimeoutS * 1000.0) {
      Stop(pid);
      Die(V.Label + " did not settle within " + std::to_string(O.TimeoutS) + " s");
    }
    Scr.Read(whole, now);
    if (!Same(now, last)) {
      last.Px.swap(now.Px);
      stableSince = Clock::now();
      continue;
    }
    if (MsSince(stableSince) >= O.SettleMs && !Same(now, Desktop)) break;
  }
  // The area: every pixel that the viewer changed on the desktop.
  int x0 = whole.W, y0 = whole.H, x1 = -1, y1 = -1;
  for (int y = 0; y < whole.H; ++y)
    for (int x = 0; x < whole.W; ++x) {
      const size_t i = size_t(y) * size_t(whole.W) + size_t(x);
      if ((last.Px[i] & 0xffffffu) != (Desktop.Px[i] & 0xffffffu)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  Stop(pid);
  if (V.Area.W > 0) {  // the union with what an earlier start changed
    x0 = std::min(x0, V.Area.X), y0 = std::min(y0, V.Area.Y);
    x1 = std::max(x1, V.Area.X + V.Area.W - 1), y1 = std::max(y1, V.Area.Y + V.Area.H - 1);
  }
  V.Area = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  auto crop = [&](const TShot& From, TShot& To) {
    To.Px.resize(size_t(V.Area.W) * size_t(V.Area.H));
    for (int y = 0; y < V.Area.H; ++y)
      std::memcpy(&To.Px[size_t(y) * size_t(V.Area.W)], &From.Px[size_t(y + y0) * size_t(whole.W) + size_t(x0)],
                  size_t(V.Area.W) * 4);
  };
  V.References.assign(1, {});
  crop(last, V.References[0]);
  DumpShot(V, V.References[0], "layout-1");
  crop(Desktop, V.Empty);
  std::printf("area %s %dx%d+%d+%d\n", V.Label.c_str(), V.Area.W, V.Area.H, V.Area.X, V.Area.Y);
  std::fflush(stdout);
}

// One timed run: the viewer runs until its area stays the same for --settle
// ms. A run that settles on a screen not seen before (a viewer that lays its
// windows out one way or another from start to start) adds that screen to
// the viewer's references and is not counted; returns whether it counted.
bool TimeRun(TScreen& Scr, TViewer& V, const TOptions& O, double& ReadMs) {
  WaitEmpty(Scr, V);
  TShot s, last;
  std::vector<double> picture(V.References.size(), -1);
  double readSum = 0, changed = 0, best = 0;
  int reads = 0;
  const auto t0 = Clock::now();
  const pid_t pid = Start(V.Command);
  for (;;) {
    const auto r0 = Clock::now();
    Scr.Read(V.Area, s);
    const double t = MsSince(t0);
    readSum += MsSince(r0), ++reads;
    if (!Same(s, last)) {
      changed = t;
      for (size_t k = 0; k < V.References.size(); ++k) {
        double share = 0;
        bool equal = false;
        Compare(s, V.References[k], O.Tolerance, share, equal);
        best = std::max(best, share);
        if (picture[k] < 0 && share >= O.Share) picture[k] = t;
      }
      last.Px.swap(s.Px);
    } else if (t - changed >= O.SettleMs && !Same(last, V.Empty)) {
      break;
    }
    int status = 0;
    if (Exited(pid, status)) Die(V.Label + " ended before its picture showed (status " + std::to_string(status) + ")");
    if (t > O.TimeoutS * 1000.0) {
      Stop(pid);
      Dump(V, last);
      Die(V.Label + " did not settle within " + std::to_string(O.TimeoutS) + " s (best share of close pixels " +
          std::to_string(best) + ")");
    }
  }
  Stop(pid);
  ReadMs = readSum / reads;
  for (size_t k = 0; k < V.References.size(); ++k)
    if (Same(last, V.References[k])) {
      V.Picture.push_back(picture[k]);
      V.Settled.push_back(changed);
      std::printf("run %s %.1f %.1f (layout %zu)\n", V.Label.c_str(), picture[k], changed, k + 1);
      std::fflush(stdout);
      return true;
    }
  V.References.push_back(std::move(last));
  DumpShot(V, V.References.back(), "layout-" + std::to_string(V.References.size()));
  std::printf("layout %s %zu: a screen not seen before, run again\n", V.Label.c_str(), V.References.size());
  std::fflush(stdout);
  if (V.References.size() > 4) Die(V.Label + " settles on a different screen at every start");
  return false;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  std::vector<TViewer> viewers;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Die("no value after " + a);
      return argv[++i];
    };
    if (a == "--runs") o.Runs = std::max(1, std::atoi(value()));
    else if (a == "--settle") o.SettleMs = std::max(100, std::atoi(value()));
    else if (a == "--timeout") o.TimeoutS = std::max(1, std::atoi(value()));
    else if (a == "--tolerance") o.Tolerance = std::clamp(std::atoi(value()), 0, 255);
    else if (a == "--share") o.Share = std::clamp(std::atof(value()), 0.0, 1.0);
    else if (i + 1 < argc) {
      viewers.push_back({a, argv[i + 1], {}, {}, {}, {}, {}});
      ++i;
    } else Die("a label without a command: " + a);
  }
  if (viewers.empty()) {
    std::fprintf(stderr,
                 "usage: %s [--runs N] [--settle MS] [--timeout S] [--tolerance T] [--share F] LABEL 'COMMAND' ...\n",
                 argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  TScreen scr;
  TShot desktop;
  scr.Read(scr.Whole(), desktop);
  // Twice each: a viewer's first start may differ from the ones after it
  // (settings written, files cached); the second gives the reference.
  for (TViewer& v : viewers)
    for (int k = 0; k < 2; ++k) {
      Calibrate(scr, v, desktop, o);
      WaitEmpty(scr, v);
    }
  std::vector<std::vector<double>> reads(viewers.size());
  for (int r = 0; r < o.Runs; ++r)
    for (size_t k = 0; k < viewers.size(); ++k) {
      const size_t i = (size_t(r) + k) % viewers.size();
      double readMs = 0;
      while (!TimeRun(scr, viewers[i], o, readMs)) {
      }
      reads[i].push_back(readMs);
    }
  for (size_t i = 0; i < viewers.size(); ++i)
    std::printf("median %s %.1f %.1f %.2f\n", viewers[i].Label.c_str(), Median(viewers[i].Picture),
                Median(viewers[i].Settled), Median(reads[i]));
  return 0;
}
