# The libFuzzer targets and the layer of the program each is linked from, in one place: the fuzz build
# (tests/fuzz/CMakeLists.txt, clang) links each from its layer, and the tests (tests/CMakeLists.txt)
# build every harness again with a plain driver that replays its seeds and check that a harness
# includes nothing its layer does not hold (check_includes.cmake), so that a target that no longer
# compiles or links fails the tests rather than the next fuzzing run.
#
# A layer is every file of its folders of src/ (paths here relative to the repository's root), each
# layer holding the one before it. Each is closed under the layers of scripts/layers.txt, which
# scripts/check-layers holds the program to: a file includes only from its own folder and the layers
# below, so a layer holds everything its files need, and nothing is listed by hand that could fall
# short of it. Only the tests' in-memory file system, which the harnesses read with, comes from
# tests/.
# - core: the core;
# - sessions: the command line, the session readers and capture;
# - shared: what the families share and the layers between it and them (session sync, the terminal
#   interface, the skill projection, the AI tools);
# - commands: the families and the run's entry.
set(TOLV_FUZZ_LAYERS core sessions shared commands)
set(TOLV_FUZZ_core_FOLDERS src/core)
set(TOLV_FUZZ_sessions_FOLDERS src/cli src/sessions src/capture)
set(TOLV_FUZZ_sessions_SOURCES tests/support/memory_file_system.cpp)
set(TOLV_FUZZ_shared_FOLDERS src/command_kit src/sync src/tui src/skill_projection src/ai_tools)
set(TOLV_FUZZ_commands_FOLDERS src/commands src/app)

set(TOLV_FUZZ_TARGETS)
# tolv_fuzz(NAME LAYER): the target fuzz_NAME of tests/fuzz/NAME.cpp, linked from LAYER.
macro(tolv_fuzz name layer)
  list(APPEND TOLV_FUZZ_TARGETS ${name})
  set(TOLV_FUZZ_${name}_LAYER ${layer})
endmacro()

tolv_fuzz(json_reader core)
tolv_fuzz(config_file core)
# The access control list of a settings file.
tolv_fuzz(access_acl core)
tolv_fuzz(session_lines sessions)
tolv_fuzz(json_object_stream sessions)
# The checkpoint reader shares its lease check with the checkpoint store.
tolv_fuzz(session_checkpoint sessions)
tolv_fuzz(session_readers sessions)
tolv_fuzz(codex_zstd sessions)
tolv_fuzz(event_stream sessions)
tolv_fuzz(session_listings sessions)
tolv_fuzz(codex_cursor sessions)
# The capture queues as `doctor` looks at them.
tolv_fuzz(capture_queues sessions)
# The skill projection's readers of files and skill replies.
tolv_fuzz(skill_projection_files shared)
tolv_fuzz(chat_export shared)
tolv_fuzz(terminal_keys shared)
tolv_fuzz(connect_link shared)
# `threads import` run whole, from the run's entry.
tolv_fuzz(thread_import commands)
tolv_fuzz(skill_folder commands)
tolv_fuzz(wiki_export_name commands)
tolv_fuzz(toml_edit commands)
tolv_fuzz(command_line commands)
tolv_fuzz(command_files commands)
tolv_fuzz(server_replies commands)

# The sources of `layer` and of the layers below it, absolute, into `variable`: what a target of that
# layer is linked from. The program's generated files (version, addresses) are not among them.
function(tolv_fuzz_layer_sources variable layer root)
  # A build looks at the folders again when their files come and go; a script runs once.
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends)
  endif()
  set(sources)
  foreach(each ${TOLV_FUZZ_LAYERS})
    foreach(folder ${TOLV_FUZZ_${each}_FOLDERS})
      file(GLOB_RECURSE found ${depends} ${root}/${folder}/*.cpp)
      list(APPEND sources ${found})
    endforeach()
    foreach(source ${TOLV_FUZZ_${each}_SOURCES})
      list(APPEND sources ${root}/${source})
    endforeach()
    if(each STREQUAL layer)
      break()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
