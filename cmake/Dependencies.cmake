# Third-party libraries, all from Debian packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
# boost.locale is used for its header-only UTF conversions alone.
find_package(Boost 1.74 REQUIRED COMPONENTS regex date_time)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
# ICU's normaliser: the precomposed form of file names.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
# libxml2: its HTML parser reads the text of an in-app message's page.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)

if(KL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(NETFILTER_QUEUE REQUIRED IMPORTED_TARGET libnetfilter_queue)
endif()
if(KL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
