/*
 * Sends debug text to an installed sink, else to stderr when KV_DEBUG_OUTPUT is set.
 */
#include "platform/system/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kv {

namespace {
std::mutex gSinkLock;
std::function<void(const std::string&)> gSink;
}  // namespace

void OutputDebugString(const std::string& Text) {
  // Held while the sink runs: a sink that logs or sets the sink would deadlock.
  std::lock_guard<std::mutex> lock(gSinkLock);
  if (gSink) {
    gSink(Text);
    return;
  }
  if (std::getenv("KV_DEBUG_OUTPUT")) std::fprintf(stderr, "%s\n", Text.c_str());
}

void SetDebugOutputSink(std::function<void(const std::string& Text)> Sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSink = std::move(Sink);
}

}  // namespace kv
