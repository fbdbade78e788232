// Recording and playing through ALSA's file and null plug-ins: what the feed
// file holds is recorded, what is played lands in the catch file, and the
// saved wave file is judged by ffprobe and ffmpeg.
#include "platform/system/sound.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/qt_app.h"
#include "support/alsa_test_env.h"
#include "support/fifo_guard.h"
#include "support/message_wait.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::TAlsaTestEnv;

// Polls the predicate through WaitWithMessages, giving up after 20 seconds by default.
template <typename Pred> bool WaitFor(Pred P, double Seconds = 20) { return test::WaitWithMessages(P, Seconds); }

// The one sample rate used for recording, writing and the ffprobe check, which looks for
// "sample_rate=22050".
constexpr int32_t kRate = 22050;

TEST(Sound, RecordsTheFedSamplesForAsLongAsItRuns) {
  // Five seconds of feed, 110250 samples, is more than the three seconds recorded, so the
  // recording never reaches the end of the feed.
  const auto feed = TAlsaTestEnv::Pattern(size_t(kRate) * 5);
  TAlsaTestEnv env(feed);
  test::TScratchFolder dir;
  const std::string wav = dir.Path() + "/rec.wav";

  TSoundRecorder rec;
  ASSERT_TRUE(rec.Start().Ok());
  EXPECT_TRUE(rec.Recording());
  // The null device hands out samples at once; the recorder keeps to the clock.
  EXPECT_LT(rec.Seconds(), 0.5);
  ASSERT_TRUE(WaitFor([&] { return rec.Seconds() >= 3.0; }));
  ASSERT_TRUE(rec.Stop().Ok());
  EXPECT_FALSE(rec.Recording());
  ASSERT_TRUE(rec.SaveToFile(wav).Ok());

  const auto got = rec.Samples();
  // Three seconds at 22050 Hz is 66150 samples; the upper bound of 77175 (3.5 s) limits how much
  // more arrives between the wait ending and Stop.
  ASSERT_GE(got.size(), size_t(3 * kRate));
  EXPECT_LT(got.size(), size_t(3.5 * kRate));
  // std::equal walks got's length only, so the recording must match the start of the feed sample
  // for sample.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), feed.begin()));

  double seconds = 0;
  TSoundFormat format;
  ASSERT_TRUE(SoundFileInfo(wav, seconds, format));
  EXPECT_EQ(format.SampleRate, kRate);
  EXPECT_EQ(format.Channels, 1);
  if (test::HaveTool("ffprobe")) {
    const std::string probe = test::RunCapture(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration -of default=nw=1 '" + wav +
        "'");
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=22050"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;
    const auto at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // The offset 9 skips "duration=", and 2.99 leaves room for the rounding of a duration of just
    // over 3 seconds.
    EXPECT_GE(std::stod(probe.substr(at + 9)), 2.99) << probe;
    EXPECT_LT(std::stod(probe.substr(at + 9)), 3.5) << probe;
    const std::string raw = dir.Path() + "/decoded.raw";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i '" + wav + "' -f s16le '" + raw + "'"), 0);
    // Decoding to raw 16-bit little-endian and comparing with got checks that the saved data holds
    // exactly the recorded samples.
    EXPECT_EQ(TAlsaTestEnv::Samples(test::ReadBytes(raw)), got);
  }
}

TEST(Sound, PlaysAFileIntoTheDeviceAndReportsTheEnd) {
  // An empty feed, since only playback is tested; env.Caught() returns what reached the device.
  TAlsaTestEnv env({});
  test::TScratchFolder dir;
  const std::string wav = dir.Path() + "/play.wav";
  // Half a second at 22050 Hz, 11025 samples, so the end is reached quickly.
  const auto samples = TAlsaTestEnv::Pattern(size_t(kRate) / 2);
  ASSERT_TRUE(WriteWaveFile(wav, samples, {kRate, 1}).Ok());

  EnsureQtApplication();
  TSoundPlayer player;
  int finished = 0;
  player.OnFinished = [&] { ++finished; };
  ASSERT_TRUE(player.Play(wav).Ok());
  ASSERT_TRUE(WaitFor([&] { return finished > 0; }));
  EXPECT_FALSE(player.Playing());
  EXPECT_TRUE(player.LastStatus().Ok());
  EXPECT_EQ(env.Caught(), samples);

  // A stopped sound does not report an end.
  finished = 0;
  ASSERT_TRUE(player.Play(wav).Ok());
  // Stop comes right after Play, and the 20 rounds of ProcessMessages below give an end report
  // that was already queued the chance to arrive before finished is checked.
  player.Stop();
  EXPECT_FALSE(player.Playing());
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(finished, 0);
}

TEST(Sound, FailuresAreReported) {
  test::TScratchFolder dir;
  const std::string wav = dir.Path() + "/x.wav";
  ASSERT_TRUE(WriteWaveFile(wav, std::vector<int16_t>(100, 7), {8000, 1}).Ok());
  {
    TAlsaTestEnv env({}, false);  // no device configured at all
    TSoundRecorder rec;
    const TSoundStatus r = rec.Start();
    EXPECT_EQ(r.Result, srNoDevice);
    EXPECT_FALSE(r.Message.empty());
    EXPECT_FALSE(rec.Recording());
    TSoundPlayer player;
    EXPECT_EQ(player.Play(wav).Result, srNoDevice);
    EXPECT_FALSE(player.Playing());
  }
  TAlsaTestEnv env({});
  // A device name that does not exist fails like a missing configuration, with srNoDevice.
  TSoundRecorder unknown("kv_no_such_device");
  EXPECT_EQ(unknown.Start().Result, srNoDevice);
  TSoundPlayer player;
  EXPECT_EQ(player.Play(dir.Path() + "/missing.wav").Result, srFileError);
  test::WriteText(dir.Path() + "/junk.wav", "RIFF junk, not a wave");
  // A file beginning with "RIFF" but otherwise not a wave is still a file error.
  EXPECT_EQ(player.Play(dir.Path() + "/junk.wav").Result, srFileError);
  // A sound comment that is a named pipe is refused at once, not waited on.
  test::TFifoGuard pipe(dir.Path() + "/pipe.wav");
  ASSERT_TRUE(pipe.Made());
  const TSoundStatus piped = player.Play(dir.Path() + "/pipe.wav");
  EXPECT_EQ(piped.Result, srFileError);
  EXPECT_NE(piped.Message.find("Ist keine gewöhnliche Datei"), std::string::npos) << piped.Message;
  double seconds = 0;
  TSoundFormat format;
  EXPECT_FALSE(SoundFileInfo(dir.Path() + "/pipe.wav", seconds, format));
  EXPECT_FALSE(pipe.Released());
  EXPECT_EQ(WriteWaveFile(dir.Path() + "/no/such/folder.wav", {1, 2}, {8000, 1}).Result, srFileError);
}

// A wave that cannot be written whole leaves the file it was to replace as
// it was: here the file size limit stops the write half-way.
TEST(Sound, AFailedWriteKeepsTheOldFile) {
  test::TScratchFolder dir;
  const std::string wav = dir.Path() + "/comment.wav";
  ASSERT_TRUE(WriteWaveFile(wav, std::vector<int16_t>(100, 7), {8000, 1}).Ok());
  const std::vector<uint8_t> old = test::ReadBytes(wav);
  // The file size limit and the ignored signal are set in a child only, so they cannot disturb the
  // test process.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 8192 bytes is far below 100000 samples of two bytes each (200000 bytes) but above the
    // 100-sample file written before.
    const rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const TSoundStatus st = WriteWaveFile(wav, std::vector<int16_t>(100000, 9), {8000, 1});
    ::_exit(st.Ok() ? 0 : st.Result == srFileError ? 1 : 2);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the failure was not reported";
  // The old bytes must be unchanged and still readable as a wave file.
  EXPECT_EQ(test::ReadBytes(wav), old);
  double seconds = 0;
  TSoundFormat format;
  EXPECT_TRUE(SoundFileInfo(wav, seconds, format));
}

TEST(Sound, DeviceNameSetting) {
  // "default" is expected both before any name is set and after an empty name is set.
  EXPECT_EQ(SoundDeviceName(), "default");
  SetSoundDeviceName("hw:1,0");
  EXPECT_EQ(SoundDeviceName(), "hw:1,0");
  SetSoundDeviceName("");
  EXPECT_EQ(SoundDeviceName(), "default");
}

}  // namespace
}  // namespace kv
