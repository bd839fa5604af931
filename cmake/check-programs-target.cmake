# The `programs` target brings every part the programs load and no test or
# benchmark: a first start builds a fraction of the tree.
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands programs
  OUTPUT_VARIABLE commands RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ninja -t commands programs failed (${rc})")
endif()
foreach(w bin/Tindrel bin/Kelvo bin/libImport.so bin/libFlexoril.so bin/libTrace.so
          bin/libVector.so bin/libTWAIN_32.so make_codetables make_images.py VORLAN98.INI)
  string(FIND "${commands}" "${w}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "programs does not build ${w}")
  endif()
endforeach()
string(REGEX MATCHALL "-o [^ \n]+" outputs "${commands}")
foreach(o ${outputs})
  if(o MATCHES "_tests$|bench_|fuzz_|_standin|/lib[a-z_]*test")
    message(FATAL_ERROR "programs builds ${o}, which no program needs")
  endif()
endforeach()
