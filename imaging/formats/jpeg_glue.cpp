/*
 * Connects libjpeg to the program's streams and exception-free error handling. The error manager
 * turns a fatal error into a longjmp to the jmp_buf the calling wrapper set, and notes when the
 * cause was memory. It also counts warnings and records where a decoder first hit a marker while
 * it still needed data. The source manager reads buffers from the stream up to an optional limit
 * and makes up an end-of-image when the data runs out. On normal termination it seeks back over
 * any bytes read ahead. The destination manager holds full buffers until compression ends, unless
 * the stream drops unfinished writes itself.
 */
#include "imaging/formats/jpeg_glue.h"

#include <algorithm>

#include "platform/rtl/streams.h"

namespace kv {

// 2 << 30 is 2,147,483,648 bytes; the reader copies this into libjpeg's max_memory_to_use for each
// decompressor.
size_t JpegMemoryLimit = size_t(2) << 30;

namespace {

// Never returns: the longjmp lands in the setjmp of the wrapper that made the libjpeg call, which
// then returns false. OutOfMemory lets the caller raise EOutOfMemory instead of a corrupt-file
// error.
void ErrorExit(j_common_ptr Info) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(Info->err);
  const int code = err->pub.msg_code;
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) err->OutOfMemory = true;
  longjmp(err->Jump, 1);
}

// Only warnings (level -1) are kept; trace messages are dropped. Only the first JWRN_HIT_MARKER
// fixes the starved scan and row, since StarvedScan is no longer negative afterwards.
void EmitMessage(j_common_ptr Info, int Level) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(Info->err);
  if (Level == -1) {
    ++err->Warnings;
    err->LastWarning = err->pub.msg_code;
    if (err->pub.msg_code == JWRN_HIT_MARKER && err->StarvedScan < 0 && Info->is_decompressor) {
      const auto* d = reinterpret_cast<j_decompress_ptr>(Info);
      err->StarvedScan = d->input_scan_number;
      err->StarvedMcuRow = int32_t(d->input_iMCU_row);
    }
  }
}

// Nothing is printed or formatted; callers read only the counts and codes.
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* Buffer) { Buffer[0] = 0; }

// Clears the per-image records so a new image records its own starvation point; OutOfMemory is
// left unchanged.
void ResetErrorMgr(j_common_ptr Info) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(Info->err);
  err->Warnings = 0;
  err->LastWarning = 0;
  err->StarvedScan = -1;
  err->StarvedMcuRow = -1;
  err->pub.msg_code = 0;
}

TJpegSourceMgr* Source(j_decompress_ptr Info) { return reinterpret_cast<TJpegSourceMgr*>(Info->src); }

void InitSource(j_decompress_ptr) {}

// A stream error counts as the end of the data: nothing may be thrown
// through libjpeg's C frames.
boolean FillInputBuffer(j_decompress_ptr Info) {
  TJpegSourceMgr* src = Source(Info);
  int32_t got = 0;
  try {
    int64_t want = kJpegBufferSize;
    // With Limit 1000 and the position at 990, want is 10; at or past Limit it is 0, which counts
    // as the end of the data.
    if (src->Limit >= 0) want = std::clamp<int64_t>(src->Limit - src->Stream->Position(), 0, want);
    if (want > 0) got = src->Stream->Read(src->Buffer, int32_t(want));
  } catch (...) {
    got = 0;
  }
  // FF D9 lets libjpeg end the image normally instead of failing. FakeEoi tells TermSource and the
  // reader's cut-row logic that these bytes never came from the stream.
  if (got <= 0) {
    WARNMS(Info, JWRN_JPEG_EOF);
    src->Buffer[0] = 0xFF;
    src->Buffer[1] = JPEG_EOI;
    got = 2;
    src->FakeEoi = true;
  } else {
    src->AnyRead = true;
  }
  src->pub.next_input_byte = src->Buffer;
  src->pub.bytes_in_buffer = size_t(got);
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
  TJpegSourceMgr* src = Source(Info);
  if (Count <= 0) return;
  while (Count > long(src->pub.bytes_in_buffer)) {
    Count -= long(src->pub.bytes_in_buffer);
    FillInputBuffer(Info);
  }
  src->pub.next_input_byte += Count;
  src->pub.bytes_in_buffer -= size_t(Count);
}

// Hands back what was read ahead, so the stream stands right after the image.
void TermSource(j_decompress_ptr Info) {
  TJpegSourceMgr* src = Source(Info);
  // The made-up marker is not in the stream, so seeking back over it would misplace the position.
  // Example: 65536 bytes read with 400 left gives a seek of -400.
  if (src->FakeEoi || src->pub.bytes_in_buffer == 0) return;
  try {
    src->Stream->Seek(-int64_t(src->pub.bytes_in_buffer), soCurrent);
    src->pub.bytes_in_buffer = 0;
  } catch (...) {
  }
}

TJpegDestMgr* Dest(j_compress_ptr Info) { return reinterpret_cast<TJpegDestMgr*>(Info->dest); }

void InitDestination(j_compress_ptr Info) {
  TJpegDestMgr* dst = Dest(Info);
  dst->pub.next_output_byte = dst->Buffer;
  dst->pub.free_in_buffer = kJpegBufferSize;
}

// Writes in pieces of at most 1 GiB to fit the int32_t count. A short write or an exception gives
// false, so nothing is thrown through libjpeg.
bool WriteAll(TStream& S, const uint8_t* Data, size_t Count) {
  try {
    while (Count > 0) {
      const auto n = int32_t(std::min<size_t>(Count, size_t(1) << 30));
      if (S.Write(Data, n) != n) return false;
      Data += n;
      Count -= size_t(n);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Full buffers are held back, not written: only a write that ends puts its
// bytes into the stream, so one cancelled or failed half-way writes nothing.
// A stream that drops what its owner does not commit takes them at once:
// holding the whole coded picture would only cost its memory.
boolean EmptyOutputBuffer(j_compress_ptr Info) {
  TJpegDestMgr* dst = Dest(Info);
  if (dst->Stream->DropsUnfinishedWrites()) {
    if (!WriteAll(*dst->Stream, dst->Buffer, kJpegBufferSize)) {
      dst->WriteFailed = true;
      ERREXIT(Info, JERR_FILE_WRITE);
    }
    InitDestination(Info);
    return TRUE;
  }
  bool held = true;
  try {
    dst->Held.insert(dst->Held.end(), dst->Buffer, dst->Buffer + kJpegBufferSize);
  } catch (...) {
    held = false;
  }
  // Jumped out of only after the handler ended.
  if (!held) ERREXIT1(Info, JERR_OUT_OF_MEMORY, 0);
  InitDestination(Info);
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  TJpegDestMgr* dst = Dest(Info);
  const size_t used = kJpegBufferSize - dst->pub.free_in_buffer;
  // Held buffers go out first, then the used part of the current buffer, keeping byte order.
  if (!WriteAll(*dst->Stream, dst->Held.data(), dst->Held.size()) || !WriteAll(*dst->Stream, dst->Buffer, used)) {
    dst->WriteFailed = true;
    ERREXIT(Info, JERR_FILE_WRITE);
  }
}

}  // namespace

// The returned pointer is &Err.pub, the first member, which ErrorExit and EmitMessage cast back to
// TJpegErrorMgr.
jpeg_error_mgr* InitJpegErrorMgr(TJpegErrorMgr& Err) {
  jpeg_std_error(&Err.pub);
  Err.pub.error_exit = ErrorExit;
  Err.pub.emit_message = EmitMessage;
  Err.pub.output_message = OutputMessage;
  Err.pub.format_message = FormatMessage;
  Err.pub.reset_error_mgr = ResetErrorMgr;
  Err.Warnings = 0;
  Err.LastWarning = 0;
  Err.OutOfMemory = false;
  Err.StarvedScan = -1;
  Err.StarvedMcuRow = -1;
  return &Err.pub;
}

// Limit is left as the caller set it. With bytes_in_buffer at 0, libjpeg's first read calls
// FillInputBuffer.
void AttachJpegSource(j_decompress_ptr Info, TJpegSourceMgr& Src, TStream& Stream, uint8_t* Buffer) {
  Src.Stream = &Stream;
  Src.Buffer = Buffer;
  Src.AnyRead = false;
  Src.FakeEoi = false;
  Src.pub.init_source = InitSource;
  Src.pub.fill_input_buffer = FillInputBuffer;
  Src.pub.skip_input_data = SkipInputData;
  Src.pub.resync_to_restart = jpeg_resync_to_restart;
  Src.pub.term_source = TermSource;
  Src.pub.next_input_byte = nullptr;
  Src.pub.bytes_in_buffer = 0;
  Info->src = &Src.pub;
}

void AttachJpegDest(j_compress_ptr Info, TJpegDestMgr& Dst, TStream& Stream, uint8_t* Buffer) {
  Dst.Stream = &Stream;
  Dst.Buffer = Buffer;
  Dst.WriteFailed = false;
  // Emptied so a reused manager never writes out an earlier image's bytes.
  Dst.Held.clear();
  Dst.pub.init_destination = InitDestination;
  Dst.pub.empty_output_buffer = EmptyOutputBuffer;
  Dst.pub.term_destination = TermDestination;
  Info->dest = &Dst.pub;
}

}  // namespace kv
