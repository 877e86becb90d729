# The libraries the back end links, found once for the main build and the fuzz build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Cups REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)

set(WK_CORE_DEPS SQLite::SQLite3 nlohmann_json::nlohmann_json PkgConfig::ICU
    PkgConfig::LIBSECRET Threads::Threads OpenSSL::Crypto Cups::Cups CURL::libcurl
    PkgConfig::LIBPNG PkgConfig::LIBJPEG)
