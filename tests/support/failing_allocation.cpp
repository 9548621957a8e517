/*
 * Replaces the global allocation operators with ones that draw on a single allowance shared by all
 * threads, which a FailingAllocation sets when built and lifts when destroyed.
 */
#include "support/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// -1: allocations never fail.
std::atomic<long> gAllowed{-1};

void* allocate(std::size_t size) {
  long allowed = gAllowed.load();
  while (allowed >= 0) {
    if (allowed == 0) throw std::bad_alloc();
    // A failed exchange loads the current count into allowed, so the loop tests it afresh: with 1
    // left and two threads racing, one gets memory and the other sees 0 and throws.
    if (gAllowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  // malloc(0) may return null, which would pass for a shortage here, so at least one byte is
  // requested.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace quindle::test_support {

FailingAllocation::FailingAllocation(std::size_t allowed) { gAllowed = static_cast<long>(allowed); }
FailingAllocation::~FailingAllocation() { gAllowed = -1; }

}  // namespace quindle::test_support

// The test binary's own operator new: every allocation of the kit and the program goes through it.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
