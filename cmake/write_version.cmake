# Writes the version source that zazod and zazo print for --version: the
# project's version and, in a git checkout, what `git describe` says of it.
# Run at every build; the file is replaced only when its text changes, so an
# unchanged checkout rebuilds nothing.
#
# Inputs: SOURCE_DIR, OUTPUT, VERSION.
set(describe "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --tags
    OUTPUT_VARIABLE describe
    ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(describe)
  set(text "${VERSION} (git ${describe})")
else()
  set(text "${VERSION}")
endif()
set(content "// Generated at build time by cmake/write_version.cmake.\n#include \"host/common/version.h\"\n\nnamespace zazo {\nconst char* VersionText() { return \"${text}\"; }\n}  // namespace zazo\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
