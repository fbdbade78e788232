/*
 * Plays a show's music and spoken comments on one TSoundPlayer, passing the player's end to
 * OnEnded; the music file is remembered so KeepMusicPlaying can start it again.
 */
#include "app/workflows/slide_sources.h"

#include "platform/system/sound.h"

namespace kv {

TSlideSound::TSlideSound() : FPlayer(std::make_unique<TSoundPlayer>()) {
  FPlayer->OnFinished = [this] {
    if (OnEnded) OnEnded();
  };
}

TSlideSound::~TSlideSound() = default;

bool TSlideSound::PlayMusic(const std::string& FileName) {
  FMusic = FileName;
  // The name is kept even when playing fails, so a later KeepMusicPlaying tries it again.
  return !FileName.empty() && FPlayer->Play(FileName).Ok();
}

bool TSlideSound::KeepMusicPlaying() {
  if (FMusic.empty()) return false;
  // Music without a sample would start again at once, over and over.
  double seconds = 0;
  TSoundFormat format;
  // Only a file whose info reads as zero or negative length is given up; unreadable info still
  // lets it try to play.
  if (SoundFileInfo(FMusic, seconds, format) && seconds <= 0) return false;
  return FPlayer->Playing() || FPlayer->Play(FMusic).Ok();
}

bool TSlideSound::PlayComment(const std::string& FileName) {
  FPlayer->Stop();
  return FPlayer->Play(FileName).Ok();
}

void TSlideSound::Stop() { FPlayer->Stop(); }

bool TSlideSound::Playing() const { return FPlayer->Playing(); }

}  // namespace kv
