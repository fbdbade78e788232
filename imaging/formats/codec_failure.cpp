#include "imaging/formats/codec_failure.h"

#include <new>
#include <utility>

#include "platform/rtl/exceptions.h"

namespace kv {

namespace {
// Per thread: thumbnails and previews may decode on workers beside the main thread.
thread_local std::string GCodecFailure;
}  // namespace

void FailCodec(TProgressRec& Progress, const std::string& Why) {
  Progress.Fail();
  if (GCodecFailure.empty()) GCodecFailure = Why;
}

void FailCodecOnException(TProgressRec& Progress) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    FailCodec(Progress, kOutOfMemoryText);
  } catch (const EOutOfMemory&) {
    FailCodec(Progress, kOutOfMemoryText);
  } catch (...) {
    Progress.Fail();
  }
}

void ClearCodecFailure() { GCodecFailure.clear(); }

std::string TakeCodecFailure() { return std::exchange(GCodecFailure, std::string()); }

}  // namespace kv
