# tervalon_embed_assets(<target> DIST <dist-dir> ICON <png> [BUILT_BY <file>] [OUT <name>])
# Adds to <target> the interface's files as one Brotli stream each, linked in
# with .incbin (not as C arrays), and the table that src/startup reads.
# BUILT_BY: a file made together with the interface folder (by a custom
# command of this folder, or by the interface's own build before this target
# is built), which then need not exist when CMake configures.
# OUT: the name of the output folder, for a second embedded interface.
enable_language(ASM)
# Quality 7 packs the interface in seconds; 9 and above take minutes for the fonts
# for a few percent less. A release build may pass its own.
set(TERVALON_ASSET_BROTLI_QUALITY 7 CACHE STRING "Brotli quality of the embedded interface (0-11)")

function(tervalon_embed_assets target)
  cmake_parse_arguments(ARG "" "DIST;ICON;BUILT_BY;OUT" "" ${ARGN})
  if(NOT ARG_OUT)
    set(ARG_OUT embedded_assets)
  endif()
  if(NOT TARGET tervalon_pack_assets)
    add_executable(tervalon_pack_assets ${PROJECT_SOURCE_DIR}/cmake/pack_assets.cpp)
    target_link_libraries(tervalon_pack_assets PRIVATE PkgConfig::BROTLI Threads::Threads)
  endif()
  # Re-globbed at build time, so a new interface build is picked up.
  if(ARG_BUILT_BY)
    set(dist_files ${ARG_BUILT_BY})
  else()
    file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${ARG_DIST}/*)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUT})
  add_custom_command(
    OUTPUT ${out}/assets_table.cpp ${out}/assets_blob.S ${out}/assets.bin
    COMMAND tervalon_pack_assets ${ARG_DIST} ${out} ${TERVALON_ASSET_BROTLI_QUALITY} ${ARG_ICON}
    DEPENDS tervalon_pack_assets ${dist_files} ${ARG_ICON}
    COMMENT "Compressing the interface's assets"
    VERBATIM)
  # The assembler does not see the .incbin inputs: rebuild the object when they change.
  set_source_files_properties(${out}/assets_blob.S PROPERTIES OBJECT_DEPENDS "${out}/assets.bin;${ARG_ICON}")
  target_sources(${target} PRIVATE ${out}/assets_table.cpp ${out}/assets_blob.S)
endfunction()
