# Builds for WebAssembly with Debian's emscripten, for the web page.
set(_txtseal_emscripten_platform /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${_txtseal_emscripten_platform})
  message(FATAL_ERROR
    "emscripten was not found. "
    "Install it with: apt-get install --no-install-recommends emscripten")
endif()
include(${_txtseal_emscripten_platform})

# emcc runs its JavaScript optimizer with modules of Debian's node packages,
# which a node that is not Debian's own does not search by itself.
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
