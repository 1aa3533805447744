# The report chart on screen, resized and printed, for large periods beside a chart of 1,000 points.
add_executable(bench_report_chart ${CMAKE_CURRENT_LIST_DIR}/ReportChartBench.cpp)
target_link_libraries(bench_report_chart PRIVATE velomet_ui)
