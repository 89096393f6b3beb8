# Run after each MS-DOS link (cmake -DMAP=NAME.map -P check-null-guard.cmake):
# fails the build when anything but the linker script's guard word lies at
# offset 0 of the data segment, where a pointer to it would equal the null
# pointer.
file(STRINGS "${MAP}" lines)
set(in_data FALSE)
set(pending "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.data[ \t]")
    set(in_data TRUE)
    continue()
  elseif(line MATCHES "^\\.[a-z]" OR line MATCHES "^/DISCARD/")
    set(in_data FALSE)
  endif()
  if(NOT in_data)
    continue()
  endif()
  # An input section is named on one line and placed on the next, or both
  # on one line.
  if(line MATCHES "^ [.*]?[^ ]")
    set(pending "${line}")
  endif()
  if(line MATCHES "^[ \t]+0x0+[ \t]+0x([0-9a-f]+)[ \t]+(.*)$")
    set(size "${CMAKE_MATCH_1}")
    set(what "${CMAKE_MATCH_2}")
    if(NOT size MATCHES "^0+$" AND NOT what STREQUAL "SHORT 0x0")
      message(FATAL_ERROR "${MAP}: ${pending} ${what} lies at offset 0 of the data segment")
    endif()
  endif()
endforeach()
