# Writes the zefseg(1) man page from the tool's own --help texts, so that the
# two never disagree.  Run as: cmake -DZEFSEG=TOOL -DOUT=FILE -DVERSION=V -P man_page.cmake

function(zefseg_help out)
  execute_process(COMMAND ${ZEFSEG} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ZEFSEG} ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Preformatted roff: backslashes and hyphens escaped, no line taken as a request.
function(zefseg_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

zefseg_help(main)
string(REGEX MATCH "Subcommands:\n.*" listing "${main}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" subcommands "${listing}")

zefseg_roff(main_roff "${main}")
set(page ".TH ZEFSEG 1 \"\" \"zefseg ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nzefseg \\- page-layout analysis of scanned pages\n")
string(APPEND page ".SH SYNOPSIS\n.B zefseg\n.I SUBCOMMAND\n[\\fIOPTIONS\\fR] \\fIINPUT\\fR...\n")
string(APPEND page ".SH DESCRIPTION\n${main_roff}")
string(APPEND page ".SH SUBCOMMANDS\n")
foreach(entry ${subcommands})
  string(STRIP "${entry}" sub)
  zefseg_help(text ${sub})
  zefseg_roff(roff "${text}")
  string(APPEND page ".SS ${sub}\n${roff}")
endforeach()
string(APPEND page ".SH SEE ALSO\nThe README of zefseg32, which describes the library, the tool and its outputs.\n")
file(WRITE ${OUT} "${page}")
