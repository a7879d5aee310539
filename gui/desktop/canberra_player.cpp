/*
 * Plays freedesktop sound theme events through one libcanberra context opened at construction; if
 * creating it fails, the player stays inert: Play and Playing report false and Stop does nothing.
 */
#include <canberra.h>

#include <cstdint>

#include "gui/desktop/dbus_names.h"
#include "gui/desktop/end_sounds.h"

namespace sundrel::desktop {

namespace {

// Every sound is started under this one id, so Playing and Stop act on the most recent sound
// started.
constexpr std::uint32_t kSoundId = 1;

class CCanberraPlayer : public ISoundPlayer {
 public:
  CCanberraPlayer() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
      context_ = nullptr;
      return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, kApplicationName,
                            CA_PROP_APPLICATION_ID, "sundrel", nullptr);
  }
  ~CCanberraPlayer() override {
    if (context_)
      ca_context_destroy(context_);
  }
  CCanberraPlayer(const CCanberraPlayer&) = delete;
  CCanberraPlayer& operator=(const CCanberraPlayer&) = delete;

  bool Play(const char* eventId) override {
    if (!context_)
      return false;
    return ca_context_play(context_, kSoundId, CA_PROP_EVENT_ID, eventId, CA_PROP_MEDIA_ROLE,
                           "event", nullptr) == CA_SUCCESS;
  }

  bool Playing() override {
    int playing = 0;
    // A failed query counts as not playing, so a caller polling for the end of a sound moves on.
    return context_ && ca_context_playing(context_, kSoundId, &playing) == CA_SUCCESS && playing;
  }

  void Stop() override {
    if (context_)
      ca_context_cancel(context_, kSoundId);
  }

 private:
  ca_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<ISoundPlayer> MakeCanberraPlayer() {
  return std::make_unique<CCanberraPlayer>();
}

}  // namespace sundrel::desktop
