# cmake -DKIND=shell|python -DTOOL=PATH -DROOT=DIR -P check-scripts.cmake:
# runs shellcheck over the shell scripts, or pyflakes over the Python, of
# DIR/scripts, DIR/.ci and DIR/tests, and fails on any note. A script is told
# by its first line (or a .py name), so scripts without an extension count.
file(GLOB_RECURSE candidates "${ROOT}/scripts/*" "${ROOT}/.ci/*" "${ROOT}/tests/*")
set(files "")
foreach(path IN LISTS candidates)
  # tests/checks/ holds the checks' own bad examples (their catches tests);
  # node_modules/ holds the npm packages the dosbox-x runner installs.
  if(path MATCHES "/(corpus|regressions|fixtures|__pycache__|node_modules)/" OR
     (path MATCHES "/tests/checks/" AND NOT ROOT MATCHES "/tests/checks/"))
    continue()
  endif()
  file(STRINGS "${path}" first LIMIT_COUNT 1 LIMIT_INPUT 100)
  if(KIND STREQUAL "shell")
    if(first MATCHES "^#!.*[/ ](ba)?sh$" OR path MATCHES "\\.sh$")
      list(APPEND files "${path}")
    endif()
  elseif(first MATCHES "^#!.*python" OR path MATCHES "\\.py$")
    list(APPEND files "${path}")
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "no ${KIND} scripts found under ${ROOT}")
endif()
execute_process(COMMAND "${TOOL}" ${files} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL}: the notes above are to be mended")
endif()
