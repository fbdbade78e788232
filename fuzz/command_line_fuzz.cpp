// The command line a second start hands over. The bytes are read twice: as
// an argument list (split at zero bytes, which no argument can hold) that
// must come back exactly through the join, the split and the running
// editor's queue of names; and as a hostile received message, which the
// receiver and the queue must take without fault, making progress on every
// name and keeping the names queued before and after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/helpers/text_helpers.h"
#include "app/startup/command_line.h"
#include "app/startup/instance_guard.h"

using namespace kv;

namespace {

void Check(bool Ok) {
  if (!Ok) std::abort();
}

std::vector<std::string> Drain(std::string& Pending, size_t Limit) {
  std::vector<std::string> names;
  for (std::string name; TakePendingName(Pending, name);) {
    names.push_back(name);
    Check(names.size() <= Limit);  // every name takes at least one character
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 8192) return 0;
  const std::string bytes(reinterpret_cast<const char*>(Data), Size);

  // An argument list: the round trip is exact.
  std::vector<std::string> items{"/opt/my apps/kavrelin"};
  for (size_t start = 0;;) {
    const size_t zero = bytes.find('\0', start);
    items.push_back(bytes.substr(start, zero == std::string::npos ? std::string::npos : zero - start));
    if (zero == std::string::npos) break;
    start = zero + 1;
  }
  const std::string line = JoinCommandLine(items);
  Check(SplitCommandLine(line) == items);
  std::string pending;
  QueueHandedOverLine(pending, line);
  const std::vector<std::string> names = Drain(pending, pending.size() + 1);
  Check(names == std::vector<std::string>(items.begin() + 1, items.end()));

  // A hostile message, as the receiver keeps it, between two good ones.
  ReceiveHandOver(HandOverTag, bytes);
  const std::string received = InstanceGuard().ReceivedCommandLine;
  pending.clear();
  QueuePendingNames(pending, {"first name"});
  QueueHandedOverLine(pending, received);
  QueueHandedOverLine(pending, JoinCommandLine({"kavrelin", "last \"name\""}));
  const std::vector<std::string> all = Drain(pending, pending.size() + 1);
  Check(all.size() >= 2 && all.front() == "first name" && all.back() == "last \"name\"");
  std::vector<std::string> middle = SplitCommandLine(received);
  if (!middle.empty()) middle.erase(middle.begin());
  Check(std::vector<std::string>(all.begin() + 1, all.end() - 1) == middle);
  return 0;
}
