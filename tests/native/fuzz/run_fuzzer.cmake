# Runs the codec fuzzer for SECONDS on a fresh copy of CORPUS in WORK_DIR.
# Crash inputs land in WORK_DIR/artifacts; the run fails when the fuzzer
# finds anything.
#   cmake -DFUZZER=... -DCORPUS=... -DWORK_DIR=... -DSECONDS=... -P run_fuzzer.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/artifacts)
file(COPY ${CORPUS}/ DESTINATION ${WORK_DIR}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1
          -artifact_prefix=${WORK_DIR}/artifacts/ ${WORK_DIR}/corpus
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "codec fuzzer found a fault (exit ${result}); inputs in ${WORK_DIR}/artifacts")
endif()
