// libasound, loaded by the audio thread when it first opens the sound card instead of linked to the program: the
// program starts as fast as without it, and runs silently where the library is not installed.
#pragma once

#if QUINDLE_HAVE_ALSA

#include <alsa/asoundlib.h>

namespace quindle::platform::audio {

struct AlsaLibrary {
  decltype(&::snd_lib_error_set_handler) setErrorHandler;
  decltype(&::snd_pcm_open) open;
  decltype(&::snd_pcm_close) close;
  decltype(&::snd_pcm_set_params) setParams;
  decltype(&::snd_pcm_get_params) getParams;
  decltype(&::snd_pcm_prepare) prepare;
  decltype(&::snd_pcm_drop) drop;
  decltype(&::snd_pcm_state) state;
  decltype(&::snd_pcm_delay) delay;
  decltype(&::snd_pcm_writei) writei;
  decltype(&::snd_pcm_wait) wait;
  decltype(&::snd_pcm_recover) recover;
  decltype(&::snd_pcm_nonblock) setNonBlocking;
  decltype(&::snd_pcm_drain) drain;
  decltype(&::snd_config_update_free_global) freeGlobalConfig;

  // Loaded once, on first use from any thread; nullptr when the library or one of its functions is missing.
  static const AlsaLibrary* get();
};

}  // namespace quindle::platform::audio

#endif
