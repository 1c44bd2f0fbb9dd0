# Include paths that follow the layering. A library's public include root is
# a folder of the build tree holding one link, named like the source folder,
# to that folder: build/include/varnel_engine/engine -> engine/. A target
# therefore reaches the headers of exactly the libraries it links, and an
# include against the layering ("engine/..." from base/) fails to compile.
# Installed, every public header lies under <prefix>/include/varnel/.
function(varnel_public_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${root}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/varnel>)
endfunction()
