# The transfer tool's window layer (Qt Widgets) and the Wavecart program.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(velomet_linktool_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MainData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormWidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainForm.cpp)
set_target_properties(velomet_linktool_window PROPERTIES AUTOMOC ON)
target_link_libraries(velomet_linktool_window PUBLIC velomet_linktool_core velomet_editor velomet_widgets Qt6::Widgets)

add_executable(Wavecart ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Wavecart PRIVATE velomet_linktool_window)
