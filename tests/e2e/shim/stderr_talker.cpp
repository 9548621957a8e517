// Preloaded into the program by a test: a library that writes to standard error from a thread of its own once the
// file named by QUINDLE_TEST_SAY_WHEN appears, as a sound library says what went wrong, and then makes
// "<that file>.said".
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void* talk(void*) {
  const char* when = std::getenv("QUINDLE_TEST_SAY_WHEN");
  const char* say = std::getenv("QUINDLE_TEST_SAY");
  if (when == nullptr || say == nullptr) return nullptr;
  for (int waited = 0; access(when, F_OK) != 0; ++waited) {
    if (waited > 6000) return nullptr;
    usleep(5000);
  }
  if (::write(STDERR_FILENO, say, std::strlen(say)) < 0) return nullptr;
  std::ofstream(std::string(when) + ".said") << "said";
  return nullptr;
}

__attribute__((constructor)) void startTalking() {
  // The program's signals are the program's.
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, talk, nullptr) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace
