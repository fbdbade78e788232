// The life of a hand-over record between a start that may give up and a
// running editor that may wake late: the start waits a time the first byte
// picks, the receiver sleeps (serves no messages) a time the second byte
// picks, the rest is the command line. Whatever the timing, the record is
// acted on exactly when its sender got the answer, never later and never
// twice; a sender that gave up leaves nothing that runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/instance_client.h"
#include "platform/ui/instance_channel.h"
#include "platform/ui/message_window.h"

using namespace kv;

namespace {

void Check(bool Ok) {
  if (!Ok) std::abort();
}

std::vector<std::string> GActedOn;

// One listener for the whole run, in a folder of its own.
struct TListener {
  std::string Path;
  std::unique_ptr<THandOverServer> Server;
  TListener() {
    char tmpl[] = "/tmp/kv_record_life_fuzz_XXXXXX";
    Check(::mkdtemp(tmpl) != nullptr);
    Path = std::string(tmpl) + "/s";
    EnsureMessageLoop();
    Server = std::make_unique<THandOverServer>([](uint32_t, const std::string&) { return int32_t(1); },
                                               [](uint32_t, const std::string& Data) { GActedOn.push_back(Data); });
    Server->Listen(Path);
  }
};

void Serve(uint64_t Ms) {
  const uint64_t end = TickCount64() + Ms;
  while (TickCount64() < end) WaitForMessages(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2 || Size > 4096) return 0;
  static TListener listener;
  const uint32_t senderWaitMs = 1 + Data[0] % 40;
  const uint64_t receiverSleepMs = Data[1] % 80;
  const std::string line(reinterpret_cast<const char*>(Data + 2), Size - 2);
  GActedOn.clear();

  std::atomic<bool> done{false};
  THandOverResult result;
  std::thread sender([&] {
    result = SendHandOver(listener.Path, 46459, line, senderWaitMs);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(receiverSleepMs));
  while (!done) WaitForMessages(2);
  sender.join();
  Check(result.Outcome != hoNoListener);

  // The receiver goes on serving: a record left behind would be acted on now.
  // A probe that waits for its answer comes after it in the listener's queue.
  std::atomic<bool> probed{false};
  THandOverResult probe;
  std::thread prober([&] {
    probe = SendHandOver(listener.Path, 46459, std::string("probe"), 20000);
    probed = true;
  });
  while (!probed) WaitForMessages(2);
  prober.join();
  Serve(5);
  Check(probe.Outcome == hoAnswered);
  const auto probeAt = std::find(GActedOn.begin(), GActedOn.end(), std::string("probe"));
  Check(probeAt != GActedOn.end());
  GActedOn.erase(probeAt);

  if (result.Outcome == hoAnswered)
    Check(GActedOn.size() == 1 && GActedOn[0] == line);
  else
    Check(GActedOn.empty());
  return 0;
}
