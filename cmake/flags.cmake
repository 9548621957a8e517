# quindle_flags: what every target of ours is compiled and linked with (warnings, sanitizers, hardening), as options
# of one interface library that each target links, instead of options set for the whole directory.
add_library(quindle_flags INTERFACE)
target_compile_options(quindle_flags INTERFACE -Wall -Wextra -Wpedantic)
if(QUINDLE_WERROR)
  target_compile_options(quindle_flags INTERFACE -Werror)
endif()

if(QUINDLE_FUZZ)
  # Coverage for libFuzzer in every layer; the fuzz targets add the fuzzer's main.
  target_compile_options(quindle_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(quindle_flags INTERFACE -fsanitize=address,undefined)
elseif(QUINDLE_SANITIZE)
  target_compile_options(quindle_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(quindle_flags INTERFACE -fsanitize=address,undefined)
endif()

# The hardening Debian gives its packages (dpkg-buildflags with hardening=+all), without needing dpkg-buildflags:
# strong stack protector, fortified libc calls, full RELRO with immediate binding, a position-independent executable.
set(QUINDLE_HARDENED OFF)
set(QUINDLE_FORTIFIED OFF)
if(QUINDLE_HARDEN AND NOT QUINDLE_SANITIZE AND NOT QUINDLE_FUZZ)
  set(QUINDLE_HARDENED ON)
  include(CheckPIESupported)
  check_pie_supported()
  # Every target that links the flags is position-independent: the libraries -fPIC, the programs -fPIE and -pie.
  set_target_properties(quindle_flags PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
  target_compile_options(quindle_flags INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
  # _FORTIFY_SOURCE works through the optimiser: an unoptimised build would only warn about it.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(quindle_flags INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    set(QUINDLE_FORTIFIED ON)
  endif()
  target_link_options(quindle_flags INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
