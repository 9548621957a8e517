# The layers as the compiler keeps them. Each layer is built in an include root of its own in the build tree
# (build/layers/<target>): real folders holding links to the files of that layer and of the layers below it, and
# nothing else. The layer's sources are compiled through their links there, so an include of a layer above finds
# nothing in any of its forms: "app/x.h", <app/x.h>, "../app/x.h" (a relative name climbs the root's folders, not the
# source tree's) and "ui/../app/x.h". Every header of a layer is compiled alone among the layer's sources, so that a
# header included only from above is held to its own layer too. What the compiler cannot see (an include that leaves
# the tree, a file in no layer) is scripts/check-layers.sh's.

set(QUINDLE_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
set(QUINDLE_HEADER_CHECKS ${CMAKE_BINARY_DIR}/layer_headers)

# quindle_layer(<target> [EXECUTABLE] DIRS <folder>... | FILES <file>... [EXCLUDE <file>...] [BELOW <layer>...]
#               [LIBRARIES <lib>...])
#   DIRS       the source folders whose .h and .cpp files (those directly in them) make the layer
#   FILES      or the layer's files one by one; paths relative to the source root, as for EXCLUDE
#   EXCLUDE    files of those folders that are not the layer's
#   BELOW      the layers it stands on: it sees their files and links them
#   LIBRARIES  what else it links, for itself and whatever links it
# A static library, or with EXECUTABLE a program. The target's QUINDLE_LAYER_ROOT property names its include root.
function(quindle_layer target)
  cmake_parse_arguments(L "EXECUTABLE" "" "DIRS;FILES;EXCLUDE;BELOW;LIBRARIES" ${ARGN})
  set(own ${L_FILES})
  foreach(dir ${L_DIRS})
    file(GLOB found CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND own ${found})
  endforeach()
  if(L_EXCLUDE)
    list(REMOVE_ITEM own ${L_EXCLUDE})
  endif()
  set(sees ${own})
  foreach(below ${L_BELOW})
    get_target_property(below_sees ${below} QUINDLE_LAYER_SEES)
    list(APPEND sees ${below_sees})
  endforeach()
  list(REMOVE_DUPLICATES sees)
  set_property(GLOBAL APPEND PROPERTY QUINDLE_LAYER_DIRS ${L_DIRS})

  # The root is made again at each configure, so that a file removed from the tree is gone from it too.
  set(root ${QUINDLE_LAYER_ROOTS}/${target})
  file(REMOVE_RECURSE ${root})
  foreach(file ${sees})
    get_filename_component(folder ${root}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${file} ${root}/${file} SYMBOLIC)
  endforeach()

  set(sources)
  set(header_checks)
  foreach(file ${own})
    if(file MATCHES "\\.cpp$")
      list(APPEND sources ${root}/${file})
    else()
      # Written only when its text changes, so that a configure does not rebuild it.
      set(check ${QUINDLE_HEADER_CHECKS}/${target}/${file}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "// ${file} compiles alone, in its layer.\n#include \"${file}\"\n")
      list(APPEND header_checks ${check})
    endif()
  endforeach()

  if(L_EXECUTABLE)
    add_executable(${target} ${sources} ${header_checks})
  else()
    add_library(${target} STATIC ${sources} ${header_checks})
  endif()
  target_include_directories(${target} PRIVATE ${root})
  # File names in the debug information and in __FILE__ are the source tree's, not the root's links.
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${root}/=${CMAKE_SOURCE_DIR}/)
  target_link_libraries(${target} PUBLIC ${L_BELOW} ${L_LIBRARIES} PRIVATE quindle_flags)
  set_target_properties(${target} PROPERTIES QUINDLE_LAYER_SEES "${sees}" QUINDLE_LAYER_ROOT ${root})
endfunction()

# The tests of the layers themselves: that a file including a layer above its own does not compile (each case a file
# placed in a layer's root), and that no include leaves the tree nor any file lies outside the layers.
function(quindle_layer_tests)
  get_property(dirs GLOBAL PROPERTY QUINDLE_LAYER_DIRS)
  add_test(NAME Layers.AnIncludeOfALayerAboveDoesNotCompile
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-layer-roots.sh ${CMAKE_CXX_COMPILER} ${QUINDLE_LAYER_ROOTS})
  add_test(NAME Layers.NoIncludeLeavesTheTree COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_SOURCE_DIR}
                                                      ${dirs})
  add_test(NAME Layers.TheCheckCatchesAnIncludeLeavingTheTree
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-layers-test.sh ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh)
endfunction()
