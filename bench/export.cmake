# Spreadsheet export of the raw-data list beside the same sheet written directly through zlib.
find_package(ZLIB REQUIRED)
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/ExportBench.cpp)
target_link_libraries(bench_export PRIVATE velomet_ui ZLIB::ZLIB)
add_dependencies(bench_export velomet_template_db)
target_compile_definitions(bench_export PRIVATE
  VELOMET_TEMPLATE_DB="$<TARGET_FILE_DIR:velomet_make_template>/Support/VELOMET2024.FDB")
