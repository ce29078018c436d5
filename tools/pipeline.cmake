# The page pipeline: reading a page image (every page of a file), choosing
# its resolution, binarising and preparing it, the layout and its lines, the
# result model, and its JSON / PAGE-XML / ALTO forms.  One static library,
# linked by the zefseg tool and by the Python extension, so that both give
# the same result for the same page.
#
# Debian packages: libleptonica-dev libtiff-dev libpoppler-cpp-dev libpoppler-private-dev
# nlohmann-json3-dev libpugixml-dev pkg-config libtesseract-dev (recognition,
# with the models of the languages read: tesseract-ocr-eng, ...).
#
# Included from tools/CMakeLists.txt and from python/CMakeLists.txt (whose
# standalone build does not build the tool); defines zefseg_pipeline once.
if(TARGET zefseg_pipeline)
  return()
endif()

set(_zefseg_pipeline_dir ${CMAKE_CURRENT_LIST_DIR})

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LEPTONICA IMPORTED_TARGET GLOBAL lept)
  pkg_check_modules(LIBTIFF IMPORTED_TARGET GLOBAL libtiff-4)
  # PDF pages: the C++ interface renders, the core interface (whose headers
  # come with libpoppler-private-dev) tells scanned pages from others.
  pkg_check_modules(POPPLER IMPORTED_TARGET GLOBAL poppler-cpp poppler)
  if(POPPLER_FOUND AND NOT EXISTS "${POPPLER_INCLUDEDIR}/poppler/OutputDev.h"
     AND NOT EXISTS "/usr/include/poppler/OutputDev.h")
    set(POPPLER_FOUND FALSE)
  endif()
endif()
find_package(nlohmann_json 3 QUIET CONFIG)
find_package(pugixml QUIET CONFIG)

set(_zefseg_missing "")
if(NOT LEPTONICA_FOUND)
  list(APPEND _zefseg_missing "libleptonica-dev (and pkg-config)")
endif()
if(NOT LIBTIFF_FOUND)
  list(APPEND _zefseg_missing libtiff-dev)
endif()
if(NOT POPPLER_FOUND)
  list(APPEND _zefseg_missing "libpoppler-cpp-dev libpoppler-private-dev")
endif()
if(NOT nlohmann_json_FOUND)
  list(APPEND _zefseg_missing nlohmann-json3-dev)
endif()
if(NOT pugixml_FOUND)
  list(APPEND _zefseg_missing libpugixml-dev)
endif()
if(PkgConfig_FOUND)
  pkg_check_modules(TESSERACT IMPORTED_TARGET GLOBAL tesseract>=4)
endif()
if(NOT TESSERACT_FOUND)
  list(APPEND _zefseg_missing "libtesseract-dev (ocr; its models: tesseract-ocr-eng ...)")
endif()
if(_zefseg_missing)
  message(FATAL_ERROR "The page pipeline (zefseg tool and Python package) needs: "
    "${_zefseg_missing}. Install them (scripts/setup-deps.sh does) or configure with "
    "-DZEFSEG_BUILD_TOOLS=OFF -DZEFSEG_PYTHON=OFF.")
endif()

if(TARGET pugixml::pugixml)
  set(_zefseg_pugixml pugixml::pugixml)
else()
  set(_zefseg_pugixml pugixml)
endif()

add_library(zefseg_pipeline STATIC
  ${_zefseg_pipeline_dir}/analysis.cpp
  ${_zefseg_pipeline_dir}/atomic_file.cpp
  ${_zefseg_pipeline_dir}/formats.cpp
  ${_zefseg_pipeline_dir}/image_io.cpp
  ${_zefseg_pipeline_dir}/messages.cpp
  ${_zefseg_pipeline_dir}/ocr.cpp
  ${_zefseg_pipeline_dir}/ocr_formats.cpp
  ${_zefseg_pipeline_dir}/overlay.cpp
  ${_zefseg_pipeline_dir}/page_mapping.cpp
  ${_zefseg_pipeline_dir}/pdf_input.cpp
  ${_zefseg_pipeline_dir}/prepare_borders.cpp
  ${_zefseg_pipeline_dir}/prepare_page.cpp
  ${_zefseg_pipeline_dir}/separators.cpp
  ${_zefseg_pipeline_dir}/split_rows.cpp
  ${_zefseg_pipeline_dir}/text_lines.cpp)
set_target_properties(zefseg_pipeline PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_features(zefseg_pipeline PUBLIC cxx_std_20)
target_include_directories(zefseg_pipeline PUBLIC ${_zefseg_pipeline_dir})
# The library's internal interfaces the pipeline uses (the frame-line
# detector's lines, the layout's line entries).
target_include_directories(zefseg_pipeline PRIVATE ${_zefseg_pipeline_dir}/..)
target_compile_definitions(zefseg_pipeline PUBLIC ZEFSEG_TOOL_VERSION="${zefseg32_VERSION}")
target_link_libraries(zefseg_pipeline PUBLIC zefseg32_static PkgConfig::LEPTONICA
  PkgConfig::POPPLER PkgConfig::LIBTIFF PkgConfig::TESSERACT nlohmann_json::nlohmann_json
  ${_zefseg_pugixml})
