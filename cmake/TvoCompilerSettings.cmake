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

# Warnings and optimisation for the plain C++ layers (engine and state).
function(tvo_plain_library_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wfloat-conversion)
    if(TVO_SANITIZE)
        target_compile_options(${target} PUBLIC ${TVO_SANITIZER_FLAGS})
        target_link_options(${target} PUBLIC ${TVO_SANITIZER_FLAGS})
    endif()
endfunction()
