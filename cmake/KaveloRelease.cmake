# What a release says about itself, all following the project version:
#   resources/package/changelog  each release's changes, as a Debian native changelog; its
#                                latest entry must name the project version
#   share/doc/kavelo/            the changelog (compressed) and the copyright file of the .deb
#   share/metainfo/              the software-centre metadata of both programs, whose releases
#                                are the changelog's entries
set(KAVELO_HOMEPAGE "https://kavelo.example.org" CACHE STRING
  "The project's home page, named in the software-centre metadata")
set(KAVELO_SCREENSHOTS_URL "${KAVELO_HOMEPAGE}/docs/images" CACHE STRING
  "Where the README's pictures (docs/images) are published, for the software-centre screenshots")

set(kavelo_changelog ${PROJECT_SOURCE_DIR}/resources/package/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kavelo_changelog})

# Reads a Debian changelog into AppStream <release> elements (newest first, one list item per
# change) and the version of its latest entry.
function(kavelo_read_changelog file out_xml out_latest)
  file(READ ${file} text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  # Kept out of the way of CMake's list splitting, and put back at the end.
  string(REPLACE ";" "@kavelo_semicolon@" text "${text}")
  string(REPLACE "[" "@kavelo_open@" text "${text}")
  string(REPLACE "]" "@kavelo_close@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(xml "")
  set(latest "")
  set(version "")
  set(items "")
  set(item "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^kavelo \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
      if(latest STREQUAL "")
        set(latest ${version})
      endif()
      set(items "")
      set(item "")
    elseif(line MATCHES "^  \\* (.+)$")
      if(NOT item STREQUAL "")
        string(APPEND items "          <li>${item}</li>\n")
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.+)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .+  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) ")
      set(day ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_3})
      list(FIND months ${CMAKE_MATCH_2} month)
      if(version STREQUAL "" OR month LESS 0)
        message(FATAL_ERROR "${file}: cannot read the entry ending with: ${line}")
      endif()
      math(EXPR month "${month} + 1")
      foreach(part day month)
        string(LENGTH "${${part}}" length)
        if(length LESS 2)
          set(${part} "0${${part}}")
        endif()
      endforeach()
      if(NOT item STREQUAL "")
        string(APPEND items "          <li>${item}</li>\n")
      endif()
      string(APPEND xml
        "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
        "      <description>\n        <ul>\n${items}        </ul>\n      </description>\n"
        "    </release>\n")
      set(version "")
      set(items "")
      set(item "")
    endif()
  endforeach()
  if(latest STREQUAL "" OR NOT version STREQUAL "")
    message(FATAL_ERROR "${file}: no complete entry for the package kavelo")
  endif()
  string(REGEX REPLACE "\n$" "" xml "${xml}")
  string(REPLACE "@kavelo_semicolon@" ";" xml "${xml}")
  string(REPLACE "@kavelo_open@" "[" xml "${xml}")
  string(REPLACE "@kavelo_close@" "]" xml "${xml}")
  set(${out_xml} "${xml}" PARENT_SCOPE)
  set(${out_latest} "${latest}" PARENT_SCOPE)
endfunction()

kavelo_read_changelog(${kavelo_changelog} KAVELO_RELEASES_XML kavelo_changelog_version)
if(NOT kavelo_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The latest entry of ${kavelo_changelog} is ${kavelo_changelog_version}, "
    "the project version is ${PROJECT_VERSION}: describe the release in a new entry at its top.")
endif()

set(kavelo_metainfo)
foreach(id org.kavelo.kavelo org.kavelo.kavelovfd)
  set(out ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/resources/metainfo/${id}.metainfo.xml.in ${out} @ONLY)
  list(APPEND kavelo_metainfo ${out})
endforeach()
install(FILES ${kavelo_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Compressed without a name or time stamp, as Debian wants it and so that builds are repeatable.
set(kavelo_changelog_gz ${PROJECT_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${kavelo_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
  COMMAND gzip -9nc ${kavelo_changelog} > ${kavelo_changelog_gz}
  DEPENDS ${kavelo_changelog} VERBATIM)
add_custom_target(kavelo_changelog ALL DEPENDS ${kavelo_changelog_gz})
install(FILES ${kavelo_changelog_gz} ${PROJECT_SOURCE_DIR}/resources/package/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavelo)
