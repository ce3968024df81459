# The HUD font atlas: a small build tool rasterises DejaVu Sans Mono with
# FreeType into the atlas cell layout and writes the bytes as a C++ source in
# the build tree, which joins the render library through KC_GENERATED_SOURCES.

set(KC_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
    CACHE FILEPATH "TrueType font the HUD atlas is rasterised from")
if(NOT EXISTS "${KC_FONT_FILE}")
  message(FATAL_ERROR "${KC_FONT_FILE} is missing: run scripts/setup.sh (package fonts-dejavu-core)")
endif()

add_executable(font_atlas_tool "${CMAKE_SOURCE_DIR}/tools/font_atlas.cpp")
set_target_properties(font_atlas_tool PROPERTIES OUTPUT_NAME font_atlas
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
target_include_directories(font_atlas_tool PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_compile_options(font_atlas_tool PRIVATE ${KC_WARNINGS})
target_link_libraries(font_atlas_tool PRIVATE Freetype::Freetype)

set(KC_FONT_ATLAS_CPP "${CMAKE_BINARY_DIR}/generated/font_atlas_data.cpp")
add_custom_command(
  OUTPUT "${KC_FONT_ATLAS_CPP}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND font_atlas_tool "${KC_FONT_FILE}" "${KC_FONT_ATLAS_CPP}"
  DEPENDS font_atlas_tool "${KC_FONT_FILE}"
  COMMENT "Rasterising the HUD font atlas"
  VERBATIM)

list(APPEND KC_GENERATED_SOURCES "${KC_FONT_ATLAS_CPP}")
