# The desktop window (GTK 3 + WebKitGTK 4.1) and what it needs, kept apart from wk_core
# so that the back end stays free of GUI code.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
# The set-up puts a fitting Node.js into .tools/node when the machine has none; prefer it.
find_program(NPM npm HINTS ${PROJECT_SOURCE_DIR}/.tools/node/bin)
get_filename_component(NPM_DIR "${NPM}" DIRECTORY)

# Pure parts of the shell: configuration, origins, the bridge's call handling.
function(wk_shell_library name core)
  add_library(${name} STATIC ${WK_SHELL_SOURCES})
  target_link_libraries(${name} PUBLIC ${core})
  wk_warnings(${name})
endfunction()
wk_shell_library(wk_shell wk_core)

# wk_embed_assets(TARGET DIR FUNCTION HEADER DEPENDS...): a library whose FUNCTION
# (declared in HEADER) answers every file below DIR, embedded at build time.
function(wk_embed_assets target dir function header)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT_DIR=${dir} -DOUTPUT=${out} -DFUNCTION=${function}
            -DHEADER=${header} -P ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake ${ARGN}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# The front end: built by npm when web/ has a package.json, then embedded from web/dist.
set(WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(WEB_STAMP ${CMAKE_BINARY_DIR}/web_dist.stamp)
if(EXISTS ${WEB_DIR}/package.json)
  file(GLOB_RECURSE WEB_INPUTS CONFIGURE_DEPENDS ${WEB_DIR}/src/* ${WEB_DIR}/public/*)
  list(APPEND WEB_INPUTS ${WEB_DIR}/package.json ${WEB_DIR}/index.html)
  foreach(f package-lock.json vite.config.ts tsconfig.json tsconfig.node.json)
    if(EXISTS ${WEB_DIR}/${f})
      list(APPEND WEB_INPUTS ${WEB_DIR}/${f})
    endif()
  endforeach()
else()
  file(GLOB_RECURSE WEB_INPUTS CONFIGURE_DEPENDS ${WEB_DIR}/dist/*)
endif()
add_custom_command(
  OUTPUT ${WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${WEB_DIR} -DNPM=${NPM} -P ${PROJECT_SOURCE_DIR}/cmake/build_web.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${WEB_STAMP}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/build_web.cmake ${WEB_INPUTS}
  COMMENT "Building the front end in web/"
  USES_TERMINAL
  VERBATIM)
wk_embed_assets(wk_web_assets ${WEB_DIR}/dist WebAssets shell/web_assets.h ${WEB_STAMP})

# The window itself.
add_library(wk_window STATIC
  src/window/dialogs_gtk.cpp
  src/window/window_gtk.cpp)
target_link_libraries(wk_window PUBLIC wk_shell wk_kds_server PkgConfig::WEBKIT)
wk_warnings(wk_window)

add_executable(wenukasse src/hosts/wenukasse_main.cpp)
target_link_libraries(wenukasse PRIVATE wk_window wk_web_assets)
wk_warnings(wenukasse)
