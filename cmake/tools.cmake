# Tools of the developers: the SVG pictures of the program's own screens for the README.
add_library(quindle_tools STATIC ${CMAKE_SOURCE_DIR}/tools/frame_svg.cpp)
target_include_directories(quindle_tools PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quindle_tools PUBLIC quindle_platform PRIVATE quindle_flags)

add_executable(quindle_pictures ${CMAKE_SOURCE_DIR}/tools/pictures.cpp ${CMAKE_SOURCE_DIR}/tests/support/program_run.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/temp_folder.cpp ${CMAKE_SOURCE_DIR}/tests/support/frame_text.cpp)
target_include_directories(quindle_pictures PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quindle_pictures PRIVATE quindle_all_layers quindle_tools)
add_custom_target(pictures
  COMMAND quindle_pictures ${CMAKE_SOURCE_DIR}/docs/pictures
  COMMENT "Drawing the README's pictures into docs/pictures")
# Every scene still runs to its screen (a scene whose keys no longer reach it fails here, not in the README).
add_test(NAME Pictures.EverySceneIsDrawn COMMAND quindle_pictures ${CMAKE_BINARY_DIR}/pictures)
