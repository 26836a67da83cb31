# The hub's workflow components: an object library linked into libDuskmere.so, and into
# the hub's tests. The steps call the engine library, which the hub links for them.
file(GLOB DUSKMERE_WORKFLOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(DuskmereWorkflow OBJECT ${DUSKMERE_WORKFLOW_SOURCES})
target_include_directories(DuskmereWorkflow PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(DuskmereWorkflow PUBLIC tavplatform Quenbase DuskmereWriters)
set_target_properties(DuskmereWorkflow PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                  VISIBILITY_INLINES_HIDDEN ON)
tav_warnings(DuskmereWorkflow)
target_link_libraries(Duskmere PRIVATE DuskmereWorkflow Quenbase)
