# Compiler rules every target follows. The DSP is bit-exact across targets, so the
# floating-point contract is pinned: no contraction into fused multiply-adds, no fast-math,
# SSE2 arithmetic (the x86-64 default) on both targets.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wshadow)
if(YAWPA_WERROR)
  add_compile_options(-Werror)
endif()

if(YAWPA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(YAWPA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  # The deliverables must need nothing but Windows' own DLLs.
  # -static pulls libgcc, libstdc++ and winpthread in; system DLLs stay imports.
  add_link_options(-static)
endif()

# Product code: no exceptions, no RTTI. Tests may use what GoogleTest needs.
function(yawpa_product_target target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endfunction()
