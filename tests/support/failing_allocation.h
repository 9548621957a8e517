// Heap shortage on demand for tests: while a FailingAllocation lives, allocations past the first few fail, as
// they do once the heap is exhausted.
#pragma once

#include <cstddef>

namespace quindle::test_support {

class FailingAllocation {
 public:
  // The next `allowed` allocations succeed; every one after them throws std::bad_alloc.
  explicit FailingAllocation(std::size_t allowed = 0);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace quindle::test_support
