# Turns every file below INPUT_DIR into a C++ source with the bytes, the served path and
# the Content-Type of each file: cmake -DINPUT_DIR=... -DOUTPUT=... -DFUNCTION=... -P this.
# FUNCTION names the accessor in namespace wk::assets; HEADER is the header declaring it.
cmake_minimum_required(VERSION 3.25)
foreach(var INPUT_DIR OUTPUT FUNCTION HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_assets: ${var} is not set")
  endif()
endforeach()

set(files "")
if(IS_DIRECTORY "${INPUT_DIR}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${INPUT_DIR}" "${INPUT_DIR}/*")
  list(SORT files)
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(rel IN LISTS files)
  file(READ "${INPUT_DIR}/${rel}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  if(hex_len EQUAL 0)
    set(bytes "0x00")  # an empty file still needs an array; its size stays 0
    set(size 0)
  else()
    math(EXPR size "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  endif()
  set(path "/${rel}")
  string(REPLACE "\\" "\\\\" path_literal "${path}")
  string(REPLACE "\"" "\\\"" path_literal "${path_literal}")
  string(APPEND arrays "alignas(16) const unsigned char kFile${index}[] = {\n${bytes}\n};\n")
  string(APPEND entries "    {\"${path_literal}\", shell::MimeTypeFor(\"${path_literal}\"), kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
  set(table "")
  set(body "  return {};")
else()
  set(table "constexpr shell::Asset kAssets[] = {\n${entries}};\n")
  set(body "  return kAssets;")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from ${INPUT_DIR}; do not edit.
#include \"${HEADER}\"

#include \"shell/web_origin.h\"

namespace wk::assets {
namespace {

${arrays}
${table}
}  // namespace

std::span<const shell::Asset> ${FUNCTION}() {
${body}
}

}  // namespace wk::assets
")
# Rewrite only on change, so an unchanged front end compiles nothing again.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
