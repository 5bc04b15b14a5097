# Precompiled headers. Nearly every file includes the same Qt and GoogleTest headers, whose parse
# costs as much as the file's own code; they are compiled once for each kind of target and reused
# by every target of that kind, libraries, programs and tests alike.
#
# A kind's headers are compiled in a small host library of its own. The targets reusing them have
# the same language standard and compile options (the sanitizer's among them); their compile
# definitions differ only in macros these headers never name. Headers that name per-target macros
# (QtTest's QT_TESTCASE_BUILDDIR) stay out. -Winvalid-pch says so should a target's flags ever
# make GCC set the precompiled headers aside.
option(KAVELO_PCH "Precompile the Qt and GoogleTest headers shared by every target" ON)

set(KAVELO_PCH_CORE_HEADERS
  <algorithm> <array> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QList>
  <QLoggingCategory> <QObject> <QPointer> <QRect> <QSet> <QString> <QStringList> <QTcpServer>
  <QTcpSocket> <QTimer> <QtGlobal>)
set(KAVELO_PCH_WIDGET_HEADERS
  <QAction> <QApplication> <QLabel> <QMainWindow> <QMenu> <QMessageBox> <QPainter>
  <QPushButton> <QWidget>)
set(KAVELO_PCH_TEST_HEADERS <gtest/gtest.h> <QTemporaryDir> <QProcess>)

# kavelo_pch_host(<name> LIBS ... INCLUDES_OF ... HEADERS ...): the host library of one kind.
# GCC takes precompiled headers only where every macro defined at their compile is defined the
# same way, so the host links just the libraries every target of its kind links (LIBS) and
# takes only the include folders of the others (INCLUDES_OF), not their macros.
function(kavelo_pch_host name)
  cmake_parse_arguments(H "" "" "LIBS;INCLUDES_OF;HEADERS" ${ARGN})
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  foreach(lib IN LISTS H_INCLUDES_OF)
    target_include_directories(${name} SYSTEM PRIVATE
      $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  set(headers)
  foreach(header IN LISTS H_HEADERS)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Whether <target> links <library>, directly or through the libraries it links.
function(kavelo_links target library result)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue AND NOT found)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    set(links)
    foreach(property IN LISTS properties)
      get_target_property(value ${current} ${property})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:x> and the like name a target too.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      if(link STREQUAL library)
        set(found TRUE)
        break()
      endif()
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Every C++ target below <dir> takes the precompiled headers of its kind.
function(kavelo_use_pch dir)
  if(NOT KAVELO_PCH)
    return()
  endif()
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR
       target MATCHES "^kavelo_pch_")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
      continue()
    endif()
    kavelo_links(${target} Qt6::Core qt)
    if(NOT qt)
      continue()
    endif()
    kavelo_links(${target} GTest::gtest test)
    kavelo_links(${target} Qt6::Widgets widgets)
    if(test)
      # Widget tests included: the widget headers are left to the few tests that use them.
      set(host kavelo_pch_test)
    elseif(widgets)
      set(host kavelo_pch_widgets)
    else()
      set(host kavelo_pch_core)
    endif()
    if(TARGET ${host})
      target_precompile_headers(${target} REUSE_FROM ${host})
      # The hosts compile C++ only; a program's C file (its version note) goes without.
      get_target_property(all_sources ${target} SOURCES)
      list(FILTER all_sources INCLUDE REGEX "\\.c$")
      if(all_sources)
        set_source_files_properties(${all_sources} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endif()
  endforeach()
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kavelo_use_pch(${subdir})
  endforeach()
endfunction()

if(KAVELO_PCH)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
endif()
