# The warnings for code that measures or checks the product rather than
# being it (tests/, bench/), included by their CMakeLists:
# - the strict warnings hold the product code only; the tests' test-name
#   lambdas shadow a parameter of gtest's own macros, the benchmarks work
#   their figures out in doubles;
# - GCC 12 at -O2 and above reports -Wrestrict inside libstdc++ for ordinary
#   string concatenation ("x" + std::string(...), GCC bug 105651), which
#   both build strings with throughout: the false alarm is off for them.
if(TAVREL_STRICT_WARNINGS)
  add_compile_options(-Wno-conversion -Wno-shadow -Wno-old-style-cast)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-restrict)
endif()
