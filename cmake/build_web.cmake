# Builds the front end in WEB_DIR into WEB_DIR/dist: `npm ci` when node_modules is
# missing or older than the lock file, then `npm run build`. Without a package.json
# there is nothing to build and whatever dist holds is embedded.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${WEB_DIR}/package.json")
  return()
endif()
if(NOT NPM)
  message(FATAL_ERROR "npm is needed to build the front end (run scripts/setup.sh)")
endif()
# npm's scripts and tools find node on PATH: the one beside this npm comes first.
get_filename_component(npm_dir "${NPM}" DIRECTORY)
set(ENV{PATH} "${npm_dir}:$ENV{PATH}")
set(lock "${WEB_DIR}/package-lock.json")
set(installed "${WEB_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${installed}" OR (EXISTS "${lock}" AND "${lock}" IS_NEWER_THAN "${installed}"))
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${WEB_DIR}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
  endif()
endif()
execute_process(COMMAND "${NPM}" run build WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${WEB_DIR}")
endif()
