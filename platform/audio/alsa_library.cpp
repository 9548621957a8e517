/*
 * Binds the ALSA functions at run time into a table of pointers that callers reach through get().
 * It is all or nothing: one missing symbol makes the whole library count as absent, so callers
 * need not test single pointers.
 */
#include "platform/audio/alsa_library.h"

#if QUINDLE_HAVE_ALSA

#include <dlfcn.h>

#include <optional>

namespace quindle::platform::audio {

namespace {

constexpr const char* kLibraryName = "libasound.so.2";

// Function is deduced from the table's field, so the cast takes the type declared in ALSA's
// header; the name string must match that field, as the compiler cannot check it.
template <typename Function>
bool find(void* library, const char* name, Function& function) {
  void* symbol = dlsym(library, name);
  function = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

std::optional<AlsaLibrary> load() {
  // Kept loaded for the rest of the run: the card's plug-ins it loads in turn may keep threads of their own.
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  AlsaLibrary a{};
  const bool all = find(library, "snd_lib_error_set_handler", a.setErrorHandler) &&
                   find(library, "snd_pcm_open", a.open) && find(library, "snd_pcm_close", a.close) &&
                   find(library, "snd_pcm_set_params", a.setParams) &&
                   find(library, "snd_pcm_get_params", a.getParams) && find(library, "snd_pcm_prepare", a.prepare) &&
                   find(library, "snd_pcm_drop", a.drop) && find(library, "snd_pcm_state", a.state) &&
                   find(library, "snd_pcm_delay", a.delay) && find(library, "snd_pcm_writei", a.writei) &&
                   find(library, "snd_pcm_wait", a.wait) && find(library, "snd_pcm_recover", a.recover) &&
                   find(library, "snd_pcm_nonblock", a.setNonBlocking) && find(library, "snd_pcm_drain", a.drain) &&
                   find(library, "snd_config_update_free_global", a.freeGlobalConfig);
  if (!all) return std::nullopt;
  return a;
}

}  // namespace

const AlsaLibrary* AlsaLibrary::get() {
  // The static's initialisation is thread-safe and runs once. A failed load is remembered too, so
  // later calls return nullptr without trying again.
  static const std::optional<AlsaLibrary> library = load();
  return library ? &*library : nullptr;
}

}  // namespace quindle::platform::audio

#endif
