# cmake -DROOT=DIR -P check-sealed-services.cmake: fails when a file of the
# install's own code (install/, cmdline/, driver/, config/ and common/
# under DIR/src) includes system/services.h, the raw MS-DOS calls. That
# code reaches MS-DOS through the portable layers of system/ only.
set(offenders "")
foreach(folder install cmdline driver config common)
  file(GLOB_RECURSE sources "${ROOT}/src/${folder}/*")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?services\\.h[>\"]")
    if(hits)
      list(APPEND offenders "${source}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "the raw-call header system/services.h is included by:\n  ${text}")
endif()
