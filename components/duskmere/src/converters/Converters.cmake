# The converter manager: an object library linked into libDuskmere.so, and into its own
# tests. It keeps the converters' property values in the engine's setting store, so it
# links the engine library, and writes through the output writers.
file(GLOB DUSKMERE_CONVERTER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(DuskmereConverters OBJECT ${DUSKMERE_CONVERTER_SOURCES})
target_include_directories(DuskmereConverters PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(DuskmereConverters PUBLIC tavplatform Quenbase DuskmereWriters)
set_target_properties(DuskmereConverters PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(DuskmereConverters PUBLIC $<TARGET_PROPERTY:DuskmereCore,INTERFACE_INCLUDE_DIRECTORIES>)
tav_warnings(DuskmereConverters)
target_link_libraries(Duskmere PRIVATE DuskmereConverters Quenbase)
