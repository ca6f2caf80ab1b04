# A new folder of this run's own below the temporary folder, in `var`: the suite may run twice at
# once on one tree (or a test twice), and a folder named after the tree would be shared by both.
function(qvu_test_work_folder var)
  execute_process(COMMAND mktemp -d --tmpdir qvu-cmake-test.XXXXXX
    RESULT_VARIABLE made OUTPUT_VARIABLE folder ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "no work folder: ${err}")
  endif()
  set(${var} ${folder} PARENT_SCOPE)
endfunction()
