// The program's state for the whole run: one object, owned by the run and passed to every command.
#pragma once

#include <cstdint>
#include <string>

#include "profile/profile_record.h"

namespace quindle::profile {

// How the Go command picks its six numbers.
enum class GenerationMethod : std::uint16_t { mathematical = 1, random = 2, custodianDulo = 3 };

struct ProgramState {
  GenerationMethod method = GenerationMethod::custodianDulo;  // never saved: every run starts with 3
  std::string textLine;                                       // at most 80 characters
  bool profilePresent = false;  // a profile was loaded, or the profile dialog accepted; unlocks Custodian Dulo
  ProfileRecord profile = defaultProfile();
  std::uint8_t lastKey = 0;  // 0 = no key
  bool musicOn = true;
  bool exitRequested = false;
};

}  // namespace quindle::profile
