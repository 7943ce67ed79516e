# Installs the build into a temporary prefix and checks what the desktop
# reads of it: the desktop entry (desktop-file-validate), the run-file type
# (update-mime-database maps "*.evx" to it) and that the installed program
# starts from there. Arguments: BUILD_DIR, WORK_DIR.
function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("${ARGN} failed (${rc}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# Fails unless the file holds the text.
function(expect_text file text what)
  file(READ ${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    fail("${what}:\n${content}")
  endif()
endfunction()

# The tool of that name, or a failure that names its package.
function(require_program variable name package)
  find_program(${variable} ${name})
  if(NOT ${variable})
    fail("${name} is missing: scripts/setup installs it (${package})")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/Quillmar share/applications/quillmar.desktop share/mime/packages/quillmar.xml
                  share/icons/hicolor/scalable/apps/quillmar.svg
                  share/icons/hicolor/scalable/mimetypes/application-x-quillmar-run.svg
                  share/quillmar/App.config share/quillmar/MainBar.xml share/quillmar/icons/document-print.svg)
  if(NOT EXISTS ${prefix}/${installed})
    fail("${installed} is not installed")
  endif()
endforeach()

# The desktop entry: valid, with nothing to warn about.
require_program(VALIDATE desktop-file-validate desktop-file-utils)
set(entry ${prefix}/share/applications/quillmar.desktop)
run(${VALIDATE} ${entry})
if(NOT "${out}${err}" STREQUAL "")
  fail("desktop-file-validate reports on ${entry}:\n${out}${err}")
endif()
foreach(line "Exec=Quillmar %f" "TryExec=Quillmar" "MimeType=application/x-quillmar-run;" "Icon=quillmar")
  expect_text(${entry} "\n${line}\n" "the desktop entry lacks the line \"${line}\"")
endforeach()

# The run-file type: the database the file manager reads maps "*.evx" to it,
# as a kind of SQLite database.
require_program(UPDATE_MIME update-mime-database shared-mime-info)
run(${UPDATE_MIME} ${prefix}/share/mime)
expect_text(${prefix}/share/mime/globs2 ":application/x-quillmar-run:*.evx"
            "the installed types do not map *.evx to application/x-quillmar-run")
expect_text(${prefix}/share/mime/subclasses "application/x-quillmar-run application/vnd.sqlite3"
            "application/x-quillmar-run is not a kind of application/vnd.sqlite3")

# The installed program finds its libraries from where it was installed.
run(${prefix}/bin/Quillmar --version)
if(NOT out MATCHES "^Quillmar [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  fail("the installed program's --version answers \"${out}\"")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "installed desktop entry and run-file type are valid")
