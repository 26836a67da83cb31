# The hub's workflow components: an object library linked into libDuskmere.so, and into
# the hub's tests. The steps call the engine library, which the hub links for them.
# The temporary parameter bag is made by the core's component service itself (the root
# class asked for IDMWFSupport), so it is part of the core; the other components register
# with the service when the module loads.
file(GLOB DUSKMERE_WORKFLOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM DUSKMERE_WORKFLOW_SOURCES ${CMAKE_CURRENT_LIST_DIR}/WFSupport.cpp)
target_sources(DuskmereCore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WFSupport.cpp)
add_library(DuskmereWorkflow OBJECT ${DUSKMERE_WORKFLOW_SOURCES})
target_include_directories(DuskmereWorkflow PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(DuskmereWorkflow PUBLIC tavplatform Quenbase DuskmereWriters)
target_include_directories(DuskmereWorkflow PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/converters)
set_target_properties(DuskmereWorkflow PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                  VISIBILITY_INLINES_HIDDEN ON)
tav_warnings(DuskmereWorkflow)
# Cover sheets: QR codes written with ZXing onto a Leptonica page.
pkg_check_modules(DUSKMERE_ZXING REQUIRED IMPORTED_TARGET zxing)
target_link_libraries(DuskmereWorkflow PUBLIC PkgConfig::DUSKMERE_ZXING PkgConfig::DUSKMERE_LEPT)
target_link_libraries(Duskmere PRIVATE DuskmereWorkflow Quenbase)
