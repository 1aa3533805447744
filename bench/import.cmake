# Log archive import: records per second beside direct engine inserts, peak memory, longest stretch
# without processing pending events.
add_executable(bench_import ${CMAKE_CURRENT_LIST_DIR}/ImportBench.cpp)
target_link_libraries(bench_import PRIVATE velomet_import)
target_compile_definitions(bench_import PRIVATE
  VELOMET_SCHEMA_SQL="${PROJECT_SOURCE_DIR}/workstation/store/schema.sql")
