# End-to-end tests of the mcsteps runner: each case runs the built program
# (through the emulator when cross compiling) from the build directory and
# checks its exit status and what it printed.
set(MCSTEPS_EXAMPLES ${PROJECT_SOURCE_DIR}/examples)
set(MCSTEPS_CASES ${CMAKE_CURRENT_SOURCE_DIR}/mcsteps)
set(MCSTEPS_OUT ${CMAKE_BINARY_DIR}/mcsteps-out)
file(MAKE_DIRECTORY ${MCSTEPS_OUT})

# mcsteps_case(NAME EXIT status ARGS ... EXPECT ... [REJECT ...] [ABSENT ...]
#              [FILES ...] [SETUP fixture] [REQUIRES fixture])
function(mcsteps_case name)
  cmake_parse_arguments(C "" "EXIT;SETUP;REQUIRES" "ARGS;EXPECT;REJECT;ABSENT;FILES" ${ARGN})
  set(case ${CMAKE_CURRENT_BINARY_DIR}/mcsteps_${name}.cmake)
  set(text "set(EXIT ${C_EXIT})\n")
  foreach(list ARGS EXPECT REJECT ABSENT FILES)
    string(APPEND text "set(${list})\n")
    foreach(item ${C_${list}})
      string(APPEND text "list(APPEND ${list} [==[${item}]==])\n")
    endforeach()
  endforeach()
  string(APPEND text "set(MCSTEPS)\n")
  foreach(item ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:mcsteps>)
    string(APPEND text "list(APPEND MCSTEPS [==[${item}]==])\n")
  endforeach()
  file(GENERATE OUTPUT ${case} CONTENT "${text}")
  add_test(NAME mcsteps_${name} COMMAND ${CMAKE_COMMAND} -DCASE=${case} -P ${MCSTEPS_CASES}/RunMcsteps.cmake
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(mcsteps_${name} PROPERTIES TIMEOUT 300)
  if(C_SETUP)
    set_tests_properties(mcsteps_${name} PROPERTIES FIXTURES_SETUP ${C_SETUP})
  endif()
  if(C_REQUIRES)
    set_tests_properties(mcsteps_${name} PROPERTIES FIXTURES_REQUIRED ${C_REQUIRES})
  endif()
endfunction()

set(OK "OK: every step succeeded")

# The examples.
mcsteps_case(pick_and_place EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/pick-and-place.xml
  EXPECT "init +MCInitialize +0x00000000 ok[^\n]*MachineError=0"
         "pick +MCMoveStep +0x00000000 ok +[0-9.]+ +1\\.174"
         "atPick +MCVerifyPos +0x00000000 ok[^\n]*MaxPositionError=0 "
         "where +MCPosition[^\n]*PositionAxis1=120 PositionAxis2=80 PositionAxis3=-20 "
         "place +MCMoveOffsetStep +0x00000000 ok +[0-9.]+ +0\\.400"
         "placeTaught +MCMoveStep +- [^\n]*PositionAxis1=80 PositionAxis2=105\\.5"
         "atHome +MCVerifyPos +0x00000000 ok[^\n]*MaxPositionError=0 "
         "simulated time 2\\.302 s" "${OK}")
mcsteps_case(jog_and_stop EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/jog-and-stop.xml --trace
  EXPECT "Jog\\(0x0003, \\[10, -4\\]\\)" "2\\.500s table: Stop\\(0x0003\\)"
         "rest +MCPosition[^\n]*PositionAxis1=25 PositionAxis2=-10\n"
         "still +MCVerifyPos[^\n]*MaxPositionError=0 " "${OK}")
mcsteps_case(controller_program EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/controller-program.xml --trace
  EXPECT "LoadProgram\\(\"Weld\"\\)" "RunRoutine\\(\"Seam\", 0, 0\\)"
         "weld +MCRunProgram +0x00000000 ok +[0-9.]+ +3\\.250"
         "where +MCPosition[^\n]*PositionAxis1=0 PositionAxis2=50\n" "${OK}")
mcsteps_case(carriage_mapping EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/carriage-mapping.xml --trace
  EXPECT "arm: JointToWorld\\(\\[90, -90, 25\\]\\) = \\[150, 200, 25\\]"
         "arm: WorldToJoint\\(\\[150, 200, 25\\]\\) = \\[90, -90, 25\\]"
         "toWorld +MCCarriageMapStep +0x00000000 ok[^\n]*OutputPos1=150 OutputPos2=200 OutputPos3=25\n"
         "toJoints +MCCarriageMapStep +0x00000000 ok[^\n]*OutputPos1=90 OutputPos2=-90 OutputPos3=25\n" "${OK}")
mcsteps_case(scanner EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/scanner.xml --trace
  EXPECT "laser: Read\\(1, 0\\) raw \\[100, 102, 105, 0, 100\\] counter 1" "laser: Write\\(object\\) -> 0x00000000"
         "read +MCScannerRead +0x00000000 ok[^\n]*Points=<object> PointCount=4 [^\n]*Counter=1"
         "write +MCScannerWrite +0x00000000 ok" "${OK}")

# Simulated time, faults, soft limits, failures.
mcsteps_case(timed_move EXIT 0 ARGS run ${MCSTEPS_CASES}/timed-move.xml
  EXPECT "move +MCMoveStep +0x00000000 ok +[0-9.]+ +2\\.500" "simulated time 2\\.500 s"
         "PositionAxis1=100 PositionAxis2=20\n")
mcsteps_case(fault_at_time EXIT 1 ARGS run ${MCSTEPS_CASES}/fault-at-time.xml --trace
  EXPECT "0\\.300s robot: Move\\(0x0003, \\[100, 100\\], 1\\) -> 0x80004005 result -3"
         "offset +MCMoveOffsetStep +0x80004005 failed FAILED[^\n]*mcBad=1"
         "status +MCInitialize[^\n]*MachineError=-2147483648" "FAILED: a step failed")
mcsteps_case(state_at_command EXIT 1 ARGS run ${MCSTEPS_CASES}/state-at-command.xml
  EXPECT "first +MCHomeStep +0x00000000 ok" "second +MCHomeStep +0x80004005 failed FAILED"
         "status +MCInitialize[^\n]*MachineError=-1" "FAILED: a step failed")
mcsteps_case(soft_limit EXIT 1 ARGS run ${MCSTEPS_CASES}/soft-limit.xml --trace
  EXPECT "soft limit -> 0x80004005 result -5" "tooFar +MCMoveOffsetStep +0x80004005 failed FAILED[^\n]*mcBad=1"
         "PositionAxis1=0\n" "FAILED: a step failed")
mcsteps_case(no_controller EXIT 1 ARGS run ${MCSTEPS_CASES}/no-controller.xml
  EXPECT "home +MCHomeStep +0x80070057 invalid argument" "FAILED: a step failed")
mcsteps_case(move_no_controller EXIT 1 ARGS run ${MCSTEPS_CASES}/move-no-controller.xml
  EXPECT "move +MCMoveStep +0x80070057 invalid argument[^\n]*FAILED" "FAILED: a step failed"
  REJECT "0x00000000 ok")
mcsteps_case(repeat EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/controller-program.xml --repeat 3
  EXPECT "weld +MCRunProgram +3 +0 " "simulated time 9\\.750 s" REJECT "RESULT")

# Saved and loaded back: the taught place position persists, through both
# file kinds; CSV and plot files are written.
foreach(kind steps xml)
  mcsteps_case(save_${kind} EXIT 0 SETUP saved_${kind}
    ARGS run ${MCSTEPS_EXAMPLES}/pick-and-place.xml --save ${MCSTEPS_OUT}/taught.${kind}
    FILES ${MCSTEPS_OUT}/taught.${kind} EXPECT "${OK}")
  mcsteps_case(load_${kind} EXIT 0 REQUIRES saved_${kind}
    ARGS run ${MCSTEPS_CASES}/replay.xml --load ${MCSTEPS_OUT}/taught.${kind} --trace
    EXPECT "Move\\(0x0003, \\[80, 105\\.5\\], 1\\)" "where +MCPosition[^\n]*PositionAxis1=80 PositionAxis2=105\\.5 " "${OK}")
endforeach()
mcsteps_case(replay_without_load EXIT 0 ARGS run ${MCSTEPS_CASES}/replay.xml
  EXPECT "where +MCPosition[^\n]*PositionAxis1=0 PositionAxis2=0 ")
mcsteps_case(csv_and_plot EXIT 0 ARGS run ${MCSTEPS_EXAMPLES}/pick-and-place.xml
  --csv ${MCSTEPS_OUT}/steps.csv --plot ${MCSTEPS_OUT}/axes.svg
  FILES ${MCSTEPS_OUT}/steps.csv ${MCSTEPS_OUT}/axes.svg EXPECT "${OK}")

# Bad input: reported with file and line, nothing run or written.
mcsteps_case(malformed EXIT 2 ARGS run ${MCSTEPS_CASES}/malformed.xml --save ${MCSTEPS_OUT}/never.steps
  EXPECT "malformed\\.xml:5: not a well-formed sequence file: [^\n]*stepp" "nothing was run"
  REJECT "STEP +COMPONENT" ABSENT ${MCSTEPS_OUT}/never.steps)
mcsteps_case(unknown_names EXIT 2 ARGS run ${MCSTEPS_CASES}/unknown-names.xml --save ${MCSTEPS_OUT}/never.xml
  EXPECT "unknown-names\\.xml:5: unknown component \"MCWarpStep\"; expected one of: MCHomeStep,"
         "unknown-names\\.xml:7: step \"move\" \\(MCMoveStep\\) has no parameter \"PositionAxis9\"; expected one of: PositionTolerance,"
         "unknown-names\\.xml:8: parameter \"PositionTolerance\" of step \"move\" takes a number, not \"near\""
         "unknown-names\\.xml:9: unknown device \"robat\"; expected one of: robot"
         "unknown-names\\.xml:10: step \"move\" \\(MCMoveStep\\) has no verb \"Teach\"; expected one of: Run, Edit, Train"
         "unknown-names\\.xml:13: binding target \"later\\.PositionAxis1\" is unknown; expected STEP\\.PARAMETER of an earlier step"
         "unknown-names\\.xml:14: binding target \"move\\.PositionAxis42\": step \"move\" has no parameter"
         "unknown-names\\.xml:15: step \"offset\" has no input \"Controller\"; expected one of: MotionControl"
         "nothing was run"
  REJECT "STEP +COMPONENT" "Home\\(" ABSENT ${MCSTEPS_OUT}/never.xml)
mcsteps_case(usage EXIT 2 ARGS run EXPECT "usage: mcsteps run SEQUENCE")
mcsteps_case(bad_option EXIT 2 ARGS run ${MCSTEPS_EXAMPLES}/scanner.xml --repeat 0 EXPECT "--repeat needs a count")

# list and describe.
mcsteps_case(list EXIT 0 ARGS list
  EXPECT "MCHomeStep +input MotionControl" "MCCarriageMapStep +input Carriage" "MCScannerWrite +input Scanner")
mcsteps_case(describe EXIT 0 ARGS describe MCInitialize
  EXPECT "0 +RunMethod +0 +0x43 +integer choice +choices: Init\\|InitAndHome\\|Enable"
         "2 +MachineError +0 +0x40003 +integer transient" "0 +MotionControl \\(IMotionControl\\)"
         "Init_Hme +action 101" "Tavisk\\.MotionSettingsPropPage")
mcsteps_case(describe_unknown EXIT 2 ARGS describe MCTeleport EXPECT "unknown component \"MCTeleport\"")

# The profile of the runner's timing layer, as a unit.
target_sources(mcsteps_profile_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/mcsteps/MotionProfile.cpp)
target_include_directories(mcsteps_profile_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/mcsteps)

mcsteps_case(stop_in_flight EXIT 0 ARGS run ${MCSTEPS_CASES}/stop-in-flight.xml
  EXPECT "go +MCMoveStep +0x00000000 ok +[0-9.]+ +0\\.000"
         "inFlight +MCPosition[^\n]*PositionAxis1=(20|19\\.99999[0-9]*|20\\.0000[0-9]*)\n"
         "atRest +MCPosition[^\n]*PositionAxis1=(20|19\\.99999[0-9]*|20\\.0000[0-9]*)\n")

# The outputs shown are what the run wrote: "Init" leaves MachineError
# unwritten, and MCPosition writes only the controller's axes.
mcsteps_case(outputs_written EXIT 0 ARGS run ${MCSTEPS_CASES}/outputs-written.xml
  EXPECT "status +MCInitialize +0x00000000 ok[^\n]*MachineError=2\n"
         "init +MCInitialize +0x00000064 ok +[0-9.]+ +[0-9.]+ *\n"
         "where +MCPosition[^\n]*PositionAxis1=0 PositionAxis2=0\n"
  REJECT "init +MCInitialize[^\n]*MachineError" "PositionAxis3")

# Numbers: decimal even with leading zeros, hexadecimal only after 0x;
# beyond the range of their kind they are refused with file and line, the
# same on every target.
mcsteps_case(decimal_numbers EXIT 0 ARGS run ${MCSTEPS_CASES}/decimal-numbers.xml --trace
  EXPECT "Home\\(0x0003, 10\\)" "RunRoutine\\(\"Seam\", 8, 0\\)" "Jog\\(0x0003, \\[10, -8[],]" "Stop\\(0x0003\\)"
         "status +MCInitialize +0x00000000 ok[^\n]*MachineError=0" "${OK}")
mcsteps_case(out_of_range EXIT 2 ARGS run ${MCSTEPS_CASES}/out-of-range.xml
  EXPECT "out-of-range\\.xml:5: parameter \"RunMethod\" of step \"init\" takes one of Init\\|InitAndHome\\|Enable\\|Disable\\|Shutdown\\|Reset\\|Status or its index from 0 to 6, not \"7\""
         "out-of-range\\.xml:6: parameter \"Wait\" of step \"init\" takes an integer from -2147483648 to 2147483647, not \"2147483648\""
         "out-of-range\\.xml:9: parameter \"RunMethod\" of step \"again\" takes one of [^\n]* not \"-1\""
         "out-of-range\\.xml:13: parameter \"WaitTime\" of step \"program\" takes an integer from -2147483648 to 2147483647, not \"-2147483649\""
         "out-of-range\\.xml:16: parameter \"PositionTolerance\" of step \"move\" takes a number within the range of a double, not \"1e999\""
         "nothing was run"
  REJECT "out-of-range\\.xml:10:" "STEP +COMPONENT")
mcsteps_case(out_of_range_attribute EXIT 2 ARGS run ${MCSTEPS_CASES}/out-of-range-attribute.xml
  EXPECT "out-of-range-attribute\\.xml:3: attribute \"axes\" of <controller> should be an integer from -2147483648 to 2147483647, not \"4294967298\""
         "out-of-range-attribute\\.xml:4: attribute \"state\" of <fault> should be an integer from -2147483648 to 2147483647, not \"-2147483649\""
         "nothing was run"
  REJECT "STEP +COMPONENT")

# Values loaded with --load are read like the sequence file's: a value its
# parameter does not take is refused before anything runs; values it takes
# are applied.
mcsteps_case(load_refuses_values EXIT 2 ARGS run ${MCSTEPS_CASES}/load-target.xml --load ${MCSTEPS_CASES}/bad-saved.xml
  EXPECT "bad-saved\\.xml: saved step \"init\": parameter \"RunMethod\" takes one of Init\\|InitAndHome[^\n]* or its index from 0 to 6, not \"7\""
         "bad-saved\\.xml: saved step \"init\": parameter \"Wait\" takes an integer, not \"abc\""
         "bad-saved\\.xml: saved step \"again\": parameter \"Wait\" takes an integer from -2147483648 to 2147483647, not \"99999999999\""
         "bad-saved\\.xml: saved step \"program\": parameter \"WaitTime\" takes an integer, not \"1\\.5\""
         "bad-saved\\.xml: saved step \"move\": parameter \"PositionTolerance\" takes a number, not \"x\""
         "nothing was run"
  REJECT "STEP +COMPONENT" "LoadProgram")
mcsteps_case(load_applies_values EXIT 0 ARGS run ${MCSTEPS_CASES}/load-target.xml --load ${MCSTEPS_CASES}/good-saved.xml --trace
  EXPECT "init +MCInitialize +0x00000000 ok[^\n]*MachineError=2" "RunRoutine\\(\"Seam\", 250, 0\\)")

# Text beyond ASCII: a parameter's text reaches the device as the characters
# it spells, a save file is created under the name given, and the text comes
# back from it.
mcsteps_case(utf8_save EXIT 0 SETUP saved_utf8
  ARGS run ${MCSTEPS_CASES}/umlaut.xml --trace --save ${MCSTEPS_OUT}/x-é.xml
  EXPECT "LoadProgram\\(\"Düse\"\\)" "${OK}" FILES ${MCSTEPS_OUT}/x-é.xml ABSENT ${MCSTEPS_OUT}/x-Ã©.xml)
mcsteps_case(utf8_load EXIT 0 REQUIRES saved_utf8
  ARGS run ${MCSTEPS_CASES}/umlaut-replay.xml --trace --load ${MCSTEPS_OUT}/x-é.xml
  EXPECT "LoadProgram\\(\"Düse\"\\)" "${OK}" REJECT "Anderes")

# The runner's text and number reading, as a unit.
target_sources(mcsteps_text_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/mcsteps/HostObjects.cpp
                                         ${PROJECT_SOURCE_DIR}/tools/mcsteps/NumberReading.cpp)
target_include_directories(mcsteps_text_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/mcsteps)

# The timed controller, as a unit, against the real host.
target_sources(timed_controller_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/mcsteps/TimedController.cpp
  ${PROJECT_SOURCE_DIR}/tools/mcsteps/MotionProfile.cpp ${PROJECT_SOURCE_DIR}/tools/mcsteps/HostObjects.cpp)
target_include_directories(timed_controller_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/mcsteps)

# The runner as a command-line tool, run from a folder of its own: help,
# version, missing files, the module folder search, JSON, JUnit and the plot.
find_package(nlohmann_json 3 REQUIRED)
find_package(LibXml2 REQUIRED)
find_program(XMLLINT xmllint)
set(MCSTEPS_XMLLINT "")
if(XMLLINT)
  set(MCSTEPS_XMLLINT ${XMLLINT})
endif()
target_compile_definitions(mcsteps_cli_test PRIVATE
  MCSTEPS_PROGRAM="$<TARGET_FILE:mcsteps>"
  MCSTEPS_EMULATOR="${CMAKE_CROSSCOMPILING_EMULATOR}"
  SOURCE_FOLDER="${PROJECT_SOURCE_DIR}"
  MODULE_FOLDER="${COMPONENT_MODULE_DIR}"
  MOTIONSTEPS_VERSION="${PROJECT_VERSION}"
  XMLLINT="${MCSTEPS_XMLLINT}")
target_link_libraries(mcsteps_cli_test PRIVATE LibXml2::LibXml2 nlohmann_json::nlohmann_json)
add_dependencies(mcsteps_cli_test mcsteps)

# Every example is a valid sequence file by the schema; a saved step file is
# not one.
if(XMLLINT)
  file(GLOB MCSTEPS_EXAMPLE_FILES ${MCSTEPS_EXAMPLES}/*.xml)
  foreach(example ${MCSTEPS_EXAMPLE_FILES})
    get_filename_component(example_name ${example} NAME_WE)
    add_test(NAME sequence_schema_${example_name}
             COMMAND ${XMLLINT} --noout --schema ${PROJECT_SOURCE_DIR}/share/sequence.xsd ${example})
  endforeach()
  add_test(NAME sequence_schema_refuses_saved_steps
           COMMAND ${XMLLINT} --noout --schema ${PROJECT_SOURCE_DIR}/share/sequence.xsd ${MCSTEPS_CASES}/good-saved.xml)
  set_tests_properties(sequence_schema_refuses_saved_steps PROPERTIES WILL_FAIL TRUE)
endif()
