# "Show" of the Report tab on a year of a large sign, beside a plain scan of the same readings.
add_executable(bench_report_show ${CMAKE_CURRENT_LIST_DIR}/ReportShowBench.cpp)
target_link_libraries(bench_report_show PRIVATE velomet_ui)
add_dependencies(bench_report_show velomet_template_db)
target_compile_definitions(bench_report_show PRIVATE
  VELOMET_TEMPLATE_DB="$<TARGET_FILE_DIR:velomet_make_template>/Support/VELOMET2024.FDB")
