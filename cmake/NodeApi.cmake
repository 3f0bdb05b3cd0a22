# Node-API headers come from the npm packages node-api-headers and node-addon-api, never from a
# download. cmake-js passes CMAKE_JS_* variables; a plain cmake run asks node where the packages are.
find_program(NODE_EXECUTABLE NAMES node nodejs REQUIRED)

function(proxy_resolver_package_dir package out_var)
  execute_process(
    COMMAND "${NODE_EXECUTABLE}" -p "require('path').dirname(require.resolve('${package}/package.json'))"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed OR NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "npm package ${package} not found: run npm ci first")
  endif()
  set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()

proxy_resolver_package_dir(node-api-headers NODE_API_HEADERS_DIR)
proxy_resolver_package_dir(node-addon-api NODE_ADDON_API_DIR)

add_library(node_api INTERFACE)
target_include_directories(node_api SYSTEM INTERFACE
  "${NODE_API_HEADERS_DIR}/include" "${NODE_ADDON_API_DIR}")
# An environment that is shutting down (a worker thread being terminated) refuses to run
# JavaScript, so a completion that still arrives cannot raise its error: node-addon-api would end
# the process, whereas with NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS it drops what cannot be thrown.
target_compile_definitions(node_api INTERFACE
  NAPI_VERSION=8 NAPI_DISABLE_CPP_EXCEPTIONS NODE_ADDON_API_DISABLE_DEPRECATED
  NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS)

if(MSVC)
  # cmake-js supplies the Node-API symbol list and its delay-load hook, so the add-on also loads
  # in hosts that are not named node.exe (Electron). node.lib is made from the symbol list.
  if(CMAKE_JS_NODELIB_DEF AND CMAKE_JS_NODELIB_TARGET)
    execute_process(COMMAND ${CMAKE_AR} /def:${CMAKE_JS_NODELIB_DEF} /out:${CMAKE_JS_NODELIB_TARGET}
                            ${CMAKE_STATIC_LINKER_FLAGS})
  endif()
  target_sources(node_api INTERFACE ${CMAKE_JS_SRC})
  target_link_libraries(node_api INTERFACE ${CMAKE_JS_LIB} delayimp)
  target_link_options(node_api INTERFACE /DELAYLOAD:NODE.EXE)
elseif(MINGW)
  # mingw has no node.lib: make a delay-import library from the Node-API symbol list. The hook
  # that resolves "node.exe" to the host executable lives with the module glue.
  set(NODE_API_DELAY_LIB "${CMAKE_BINARY_DIR}/libnode_api_delay.a")
  add_custom_command(
    OUTPUT "${NODE_API_DELAY_LIB}"
    COMMAND "${CMAKE_DLLTOOL}" -d "${NODE_API_HEADERS_DIR}/def/node_api.def"
            -y "${NODE_API_DELAY_LIB}" -D node.exe
    DEPENDS "${NODE_API_HEADERS_DIR}/def/node_api.def"
    COMMENT "Generating the Node-API delay-import library")
  add_custom_target(node_api_delay_lib DEPENDS "${NODE_API_DELAY_LIB}")
  add_dependencies(node_api node_api_delay_lib)
  target_link_libraries(node_api INTERFACE "${NODE_API_DELAY_LIB}")
  target_link_options(node_api INTERFACE -static -static-libgcc -static-libstdc++
    $<$<CONFIG:Release>:-s>)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Node-API symbols resolve against the host process; keep static libraries' symbols private.
  # The C++ runtime is linked in, so the library needs of the system only glibc and libcrypto.
  target_link_options(node_api INTERFACE -static-libstdc++ -static-libgcc $<$<CONFIG:Release>:-s>
    -Wl,--exclude-libs,ALL
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/linux-exports.map")
endif()

# add_node_addon(<target> OUTPUT_NAME <name> PLATFORM <backend library> SOURCES <glue sources>)
function(add_node_addon target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;PLATFORM;OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".node" OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
      LIBRARY_OUTPUT_DIRECTORY_RELEASE "${ARG_OUTPUT_DIRECTORY}"
      LIBRARY_OUTPUT_DIRECTORY_DEBUG "${ARG_OUTPUT_DIRECTORY}")
  endif()
  target_link_libraries(${target} PRIVATE node_api ${ARG_LIBRARIES} ${ARG_PLATFORM})
  proxy_resolver_warnings(${target})
endfunction()
