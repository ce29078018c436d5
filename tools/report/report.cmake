# The batch report (zefseg report OUT, zefseg layout ... --report): its
# sources join the tool's core library; its style sheet and scripts are
# embedded into the program from tools/report/assets.
find_package(ZLIB REQUIRED)

set(_report_dir ${CMAKE_CURRENT_SOURCE_DIR}/report)
set(_report_assets
  kReportCss=${_report_dir}/assets/report.css
  kIndexJs=${_report_dir}/assets/index.js
  kPageJs=${_report_dir}/assets/page.js)
set(_report_asset_files "")
foreach(_a ${_report_assets})
  string(REGEX REPLACE "^[^=]*=" "" _f "${_a}")
  list(APPEND _report_asset_files ${_f})
endforeach()
set(_report_generated ${CMAKE_CURRENT_BINARY_DIR}/report_assets.cpp)
add_custom_command(
  OUTPUT ${_report_generated}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_report_generated} "-DASSETS=${_report_assets}"
          -P ${_report_dir}/embed_assets.cmake
  DEPENDS ${_report_asset_files} ${_report_dir}/embed_assets.cmake
  COMMENT "Embedding the report's style sheet and scripts"
  VERBATIM)

target_sources(zefseg_tool_core PRIVATE
  ${_report_dir}/html.cpp ${_report_dir}/index_page.cpp ${_report_dir}/page_view.cpp
  ${_report_dir}/pictures.cpp ${_report_dir}/png_writer.cpp ${_report_dir}/report.cpp
  ${_report_generated})
target_include_directories(zefseg_tool_core PUBLIC ${_report_dir})
target_link_libraries(zefseg_tool_core PUBLIC ZLIB::ZLIB)
