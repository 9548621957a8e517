// Arbitrary bytes through the profile decoder and the loader's reading of a file's contents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "profile/profile_file.h"
#include "profile/profile_record.h"

namespace {

using quindle::profile::decodeProfile;
using quindle::profile::encodeProfile;
using quindle::profile::kProfileSize;
using quindle::profile::kTextCapacity;
using quindle::profile::ProfileRecord;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkRecord(const ProfileRecord& record) {
  require(record.name.size() <= kTextCapacity);
  require(record.phone.size() <= kTextCapacity);
  require(record.favouriteColour.size() <= kTextCapacity);
  // What the program writes reads back as the same record and writes again as the same bytes.
  const auto bytes = encodeProfile(record);
  const ProfileRecord again = decodeProfile(bytes);
  require(again == record);
  require(encodeProfile(again) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (size >= kProfileSize) {
    const auto image = input.first<kProfileSize>();
    const ProfileRecord record = decodeProfile(image);
    checkRecord(record);
    // A file the program could have written (lengths 0..20, music byte 0 or 1) comes back unchanged.
    const bool canonical =
        image[0] <= kTextCapacity && image[27] <= kTextCapacity && image[48] <= kTextCapacity && image[71] <= 1;
    if (canonical) {
      const auto bytes = encodeProfile(record);
      require(std::equal(bytes.begin(), bytes.end(), image.begin()));
    }
  }
  const auto loaded = quindle::profile::profileFromFileBytes(input);
  require(loaded.has_value() == (size >= kProfileSize));
  if (loaded) {
    require(loaded->highNumber >= quindle::profile::kLowestHighNumber &&
            loaded->highNumber <= quindle::profile::kHighestHighNumber);
    checkRecord(*loaded);
  }
  return 0;
}
