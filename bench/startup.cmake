# Start-up of the workstation to its window shown, with 0 and with 200 active signs, against a
# loopback geocoder that answers at once (cpp-httplib).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_link_libraries(bench_startup PRIVATE velomet_ui PkgConfig::CPPHTTPLIB)
add_dependencies(bench_startup velomet_template_db)
target_compile_definitions(bench_startup PRIVATE
  VELOMET_TEMPLATE_DB="$<TARGET_FILE_DIR:velomet_make_template>/Support/VELOMET2024.FDB")
