# The browser build (WebAssembly through emscripten, configured by scripts/web): the C libraries
# come from the prefix scripts/web built them into (QOR_WEB_PREFIX, found through pkg-config
# and CMake's package search), the page has no threads, and the transfer library is a
# stand-in over the browser's fetch (src/platform/net/web). The unit tests run under node with the
# host's files visible (the content and the test data are read where they lie).
if(NOT QOR_WEB_PREFIX)
  message(FATAL_ERROR "The WebAssembly build is configured by scripts/web (QOR_WEB_PREFIX: the libraries' prefix)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${QOR_WEB_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${QOR_WEB_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${QOR_WEB_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The desktop's link opener starts a program; a page has none to start.
set(QOR_WEB_PLATFORM_EXCLUDE "/XdgOpenUrlOpener\\.cpp$")
add_library(CURL::libcurl INTERFACE IMPORTED)
# The tests' loopback servers do not build there (their tests are left out below).
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
add_library(OpenSSL::SSL INTERFACE IMPORTED)
target_include_directories(CURL::libcurl INTERFACE ${CMAKE_SOURCE_DIR}/src/platform/net/web)

# C++ exceptions are caught (emscripten leaves them out unless asked); clang 14 still finds
# the coroutine traits in std::experimental, and says so.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
# SDL2 2.26 with emscripten 3.1.6 links only with two more of emscripten's JavaScript library
# functions; they are named in a file, since a "$" does not pass through the build tool's
# command lines unharmed.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-funcs.json "[\"$dynCall\", \"$autoResumeAudioContext\"]\n")
# HTTP goes through emscripten's fetch, without its IndexedDB cache (the app keeps its own).
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-funcs.json)

# The test programs run under node: NODERAWFS gives them the host's file system. The
# toolchain would run them with a flag for wasm threads that newer node versions refuse.
find_program(QOR_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QOR_NODE})
# They compile their module at once: emscripten 3.1.6 would fetch it as a URL when node has
# fetch (node 18 and later), which node refuses for a file path.
set(QOR_WEB_TEST_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)

# Test sources that cannot run in the page are left out, each with the reason, at configure
# time: a loopback HTTP or SMTP server (no listening sockets), a child process, a second thread.
function(qor_web_filter_tests out_var)
  set(kept "")
  foreach(src ${ARGN})
    file(READ ${src} text)
    set(why "")
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel MATCHES "^tests/(hosts|server)/")
      set(why "tests the host programs, which the web build does not make")
    elseif(text MATCHES "LoopbackHttpServer|LoopbackSmtpServer|httplib")
      set(why "needs a loopback server")
    elseif(text MATCHES "SimProcess|fork\\(|popen|QOR_SERVER_BIN|XdgOpenUrlOpener")
      set(why "starts a process")
    elseif(text MATCHES "std::thread|std::jthread")
      set(why "starts a thread")
    elseif(text MATCHES "::syscall\\(|QueueFaults\\.h")
      set(why "makes file-system faults through the Linux kernel")
    endif()
    if(why)
      message(STATUS "Web build leaves out ${rel}: ${why}")
    else()
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()
