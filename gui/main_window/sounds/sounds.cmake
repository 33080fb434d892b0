# The program's own short sounds, drawn by sox at build time as 16-bit mono WAV files and
# compiled in under ":/sounds/<name>". Each entry: name, then sox's synth and effect arguments.
find_program(TESSARY_SOX sox REQUIRED)

set(_sounds
  "vuzi|synth 0.35 pluck A5 fade 0 0.35 0.25"
  "incoming_default|synth 0.3 pluck E5 fade 0 0.3 0.2"
  "incoming_post|synth 0.25 sine 660-990 fade q 0.01 0.25 0.12"
  "incoming_time|synth 0.4 pluck C6 tremolo 12 40 fade 0 0.4 0.3"
  "incoming_bell|synth 0.6 sine 1320 fade l 0.005 0.6 0.55"
  "incoming_alarm|synth 0.5 square 880 tremolo 8 90 vol 0.4 fade q 0.01 0.5 0.1"
  "outgoing|synth 0.12 sine 990-660 fade q 0.01 0.12 0.06"
  "ptt_start|synth 0.12 sine 700-1050 fade q 0.005 0.12 0.05"
  "ptt_limit|synth 0.3 sine 880 tremolo 16 80 fade q 0.01 0.3 0.1"
  "ptt_remove|synth 0.15 sine 700-350 fade q 0.005 0.15 0.08"
  "call_incoming|synth 1.2 sine 523 sine 659 remix - tremolo 5 60 fade q 0.05 1.2 0.3 pad 0 0.8"
  "call_outgoing|synth 1.0 sine 440 fade q 0.05 1.0 0.05 pad 0 2"
  "call_connected|synth 0.2 sine 660-880 fade q 0.01 0.2 0.08"
  "call_end|synth 0.3 sine 660-330 fade q 0.01 0.3 0.15"
  "call_waiting_hall|synth 0.8 sine 392 sine 494 remix - fade q 0.1 0.8 0.3 pad 0 1.2")

set(_sound_dir ${CMAKE_CURRENT_BINARY_DIR}/sounds)
set(_sound_files)
foreach(entry ${_sounds})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 args)
  separate_arguments(args UNIX_COMMAND "${args}")
  set(out ${_sound_dir}/${name}.wav)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sound_dir}
    COMMAND ${TESSARY_SOX} -q -n -r 44100 -b 16 -c 1 -e signed-integer ${out} ${args} gain -n -6
    COMMENT "Drawing sound ${name}"
    VERBATIM)
  set_source_files_properties(${out} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS ${name})
  list(APPEND _sound_files ${out})
endforeach()
qt_add_resources(tessary_gui "gui_sounds" PREFIX "/sounds" BASE ${_sound_dir} FILES ${_sound_files})
