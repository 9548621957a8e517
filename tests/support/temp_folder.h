// A fresh folder under the system's temporary one for a test's files, removed with everything in it (whatever
// permissions the test left on them) when the test is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::test_support {

// The names of what a folder holds, sorted.
std::vector<std::string> folderNames(const std::filesystem::path& folder);

class TempFolder {
 public:
  // A folder named after `name`, with a suffix no other run shares; throws std::filesystem::filesystem_error
  // where none can be made.
  explicit TempFolder(std::string_view name = "quindle-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // The names of what the folder holds, sorted, so a test can tell that no stray file was left behind.
  std::vector<std::string> names() const { return folderNames(path_); }

 private:
  std::filesystem::path path_;
};

// A whole file's bytes (none where it cannot be read), and a file written with exactly these bytes.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file);
void writeFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace quindle::test_support
