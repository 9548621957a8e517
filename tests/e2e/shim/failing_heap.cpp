// A heap that runs out, for end-to-end runs: preloaded into the program, it lets the first
// QUINDLE_TEST_HEAP_ALLOCATIONS allocations through and fails every one after them, as an exhausted heap does.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// -2: not read yet; -1: never fails; else the allocations still let through. The program's threads start
// after the first allocations, so a plain counter under a builtin atomic is enough.
long left = -2;

bool refused() {
  long now = __atomic_load_n(&left, __ATOMIC_SEQ_CST);
  if (now == -2) {
    const char* text = std::getenv("QUINDLE_TEST_HEAP_ALLOCATIONS");
    now = text != nullptr ? std::strtol(text, nullptr, 10) : -1;
    __atomic_store_n(&left, now, __ATOMIC_SEQ_CST);
  }
  while (now > 0 && !__atomic_compare_exchange_n(&left, &now, now - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
  if (now != 0) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept { return refused() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) noexcept { return refused() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* pointer, std::size_t size) noexcept { return refused() ? nullptr : __libc_realloc(pointer, size); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return refused() ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (refused()) return ENOMEM;
  *out = __libc_memalign(alignment, size);
  return *out != nullptr ? 0 : ENOMEM;
}
}
