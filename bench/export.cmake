# Spreadsheet export of the raw-data list beside libxlsxwriter writing the same values directly.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/ExportBench.cpp)
target_link_libraries(bench_export PRIVATE velomet_ui)
add_dependencies(bench_export velomet_template_db)
target_compile_definitions(bench_export PRIVATE
  VELOMET_TEMPLATE_DB="$<TARGET_FILE_DIR:velomet_make_template>/Support/VELOMET2024.FDB")
