# Turns one page of the kit reference (docs/kit/<tool>.md) into a man page
# with go-md2man, compressed as Debian's manual keeps its pages:
#   cmake -DMD2MAN=<go-md2man> -DIN=<page.md> -DOUT=<tool>.1.gz -DVERSION=<version> -P ManPage.cmake
# The page's first line, "# <tool>: <summary>", becomes the title and the NAME
# section that whatis and apropos read; its "## " sections become the man
# page's sections; links keep their text (their targets are files of the
# documentation, not of the manual).
file(READ "${IN}" text)
string(REGEX MATCH "^# ([^:\n]+): ([^\n]*)\n" title "${text}")
if(NOT title)
  message(FATAL_ERROR "${IN}: the first line is not \"# <tool>: <summary>\"")
endif()
set(name "${CMAKE_MATCH_1}")
set(summary "${CMAKE_MATCH_2}")
string(LENGTH "${title}" title_length)
string(SUBSTRING "${text}" ${title_length} -1 body)

string(REGEX REPLACE "\n### " "\n## " body "\n${body}")
string(REGEX REPLACE "\n## ([^\n]*)" "\n# \\1" body "${body}")
# Section names in capitals, as manuals have them.
string(REGEX MATCHALL "\n# [^\n]*" headings "${body}")
foreach(heading IN LISTS headings)
  string(TOUPPER "${heading}" upper)
  string(REPLACE "${heading}" "${upper}" body "${body}")
endforeach()
string(REGEX REPLACE "\\[([^]\n]*)\\]\\([^)\n]*\\)" "\\1" body "${body}")

string(REGEX REPLACE "\\.gz$" "" roff "${OUT}")
set(page "% ${name} 1 \"\" \"Bootstrap kit ${VERSION}\"\n\n# NAME\n\n${name} - ${summary}\n${body}")
file(WRITE "${roff}.md" "${page}")
execute_process(COMMAND "${MD2MAN}" -in "${roff}.md" -out "${roff}" RESULT_VARIABLE result)
file(REMOVE "${roff}.md")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "go-md2man failed on ${IN}")
endif()
# A line of text that starts with a quote, or with a dot and no macro's name
# ("...", "..)."), would be read by groff as a request: a zero-width
# character in front keeps it text.
file(READ "${roff}" manual)
string(REGEX REPLACE "\n'" "\n\\\\&'" manual "${manual}")
string(REGEX REPLACE "\n\\.([^A-Za-z])" "\n\\\\&.\\1" manual "${manual}")
file(WRITE "${roff}" "${manual}")
if(NOT roff STREQUAL OUT)
  # No name and no time in the header: the same page gives the same bytes.
  execute_process(COMMAND gzip -9nc "${roff}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE result)
  file(REMOVE "${roff}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${roff}")
  endif()
endif()
