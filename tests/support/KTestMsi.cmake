# k_test_msi(<output.msi> <make_msi.py arguments>...) — a Windows Installer package built with
# tests/support/make_msi.py when the build needs it. Collect the outputs in a custom target that
# the test suite depends on.
find_program(KPYTHON3 python3 REQUIRED)
find_program(KWIXL wixl REQUIRED)
set(KMAKE_MSI ${CMAKE_CURRENT_LIST_DIR}/make_msi.py)

function(k_test_msi out)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${KPYTHON3} ${KMAKE_MSI} --out ${out} ${ARGN}
                     DEPENDS ${KMAKE_MSI}
                     COMMENT "Building test package ${out}"
                     VERBATIM)
endfunction()
