# The converters' output writers: an object library linked into libDuskmere.so, and into
# the writers' own tests, which call its classes directly.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DM_LEPT REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(DM_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(DM_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
find_library(DM_HPDF_LIBRARY NAMES hpdf REQUIRED)
find_path(DM_HPDF_INCLUDE hpdf.h REQUIRED)

file(GLOB DUSKMERE_WRITER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(DuskmereWriters OBJECT ${DUSKMERE_WRITER_SOURCES})
target_include_directories(DuskmereWriters PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${DM_HPDF_INCLUDE})
target_link_libraries(DuskmereWriters PUBLIC tavplatform PkgConfig::DM_LEPT PRIVATE PkgConfig::DM_XML2
                      PkgConfig::DM_TIFF ${DM_HPDF_LIBRARY})
set_target_properties(DuskmereWriters PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
tav_warnings(DuskmereWriters)
target_link_libraries(Duskmere PRIVATE DuskmereWriters)
