# Compiler settings shared by every target of the project.

find_program(TVO_CCACHE ccache)
if(TVO_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TVO_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TVO_CCACHE}")
endif()

# Results must not depend on the machine that compiled them: no fused
# multiply-add contraction and no fast-math, ever. The shipped code targets
# baseline x86-64; wider instruction sets only behind run-time dispatch.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(TVO_SANITIZE STREQUAL "address")
    set(TVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(TVO_SANITIZE STREQUAL "thread")
    set(TVO_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(TVO_SANITIZE)
    message(FATAL_ERROR "TVO_SANITIZE must be empty, address or thread")
endif()

# libFuzzer needs clang. Everything is instrumented for coverage and runs under
# AddressSanitizer and UBSan; only the fuzz targets link libFuzzer's main.
if(TVO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TVO_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    if(TVO_SANITIZE)
        message(FATAL_ERROR "TVO_FUZZ brings its own sanitizers: leave TVO_SANITIZE empty")
    endif()
    set(TVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings and optimisation for the plain C++ layers (engine and state).
function(tvo_plain_library_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wfloat-conversion)
    # Linked into the plug-in, which is a shared object.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(TVO_SANITIZER_FLAGS)
        target_compile_options(${target} PUBLIC ${TVO_SANITIZER_FLAGS})
        target_link_options(${target} PUBLIC ${TVO_SANITIZER_FLAGS})
    endif()
endfunction()
