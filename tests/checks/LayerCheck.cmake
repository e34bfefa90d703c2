# The layering rules of the sources, checked over the tree under ROOT:
#   - every folder of the program includes only its own folder and the folders
#     below it, in the order
#       platform < core < media < resample < guisupport < controls < viewer, connect, config < app
#     with two narrowings: resample (the image resize library) includes nothing of
#     ours, and viewer/, connect/ and config/ never include each other (the
#     program's start-up in app/ ties them together);
#   - no folder of the program includes what lies outside it: the skin generator
#     (skin/), the tools (tools/), the benchmarks (bench/), the fuzz targets (fuzz/)
#     and the tests (tests/);
#   - no folder of the program includes uncalled/, the library of code nothing in
#     the program calls: only its tests link it;
#   - platform/, core/, media/, resample/ and guisupport/ include no widget header
#     (Qt Widgets; the project's widget folders lie above them all);
#   - the widget-free halves of the GUI folders (viewer/model/, connect/model/,
#     config/model/) include no widget header, no GUI folder (controls/,
#     guisupport/, app/, the windows of viewer/, connect/, config/) and neither the
#     skin generator nor the tools;
#   - no build or source file makes a part optional: no include(... OPTIONAL) in
#     CMake, no __has_include in the sources.
# Usage: cmake -DROOT=<source tree> -P LayerCheck.cmake; fails with the list of
# offending lines.
if(NOT ROOT)
  message(FATAL_ERROR "LayerCheck: set ROOT to the source tree")
endif()

# The folders of the program from the bottom up, and what each may include
# besides itself.
set(program_folders platform core media resample guisupport controls viewer connect config app)
set(below_platform "")
set(below_core "platform")
set(below_media "platform|core")
set(below_resample "")
set(below_guisupport "platform|core|media|resample")
set(below_controls "platform|core|media|resample|guisupport")
set(below_viewer "platform|core|media|resample|guisupport|controls")
set(below_connect "${below_viewer}")
set(below_config "${below_viewer}")
set(below_app "${below_viewer}|viewer|connect|config")
set(gui_siblings_viewer "connect|config")
set(gui_siblings_connect "viewer|config")
set(gui_siblings_config "viewer|connect")
# What lies outside the program.
set(outside_folders "skin|tools|bench|fuzz|tests")
# The folders that hold windows or their support, and the widget-free halves
# inside three of them, which the widget-free code may include.
set(gui_folders "controls|guisupport|app|viewer|connect|config")
set(model_folders "viewer/model|connect/model|config/model")
# Qt's widget module: its umbrella folder, and the classes it declares that a
# widget-free file could be tempted to include.
set(widget_headers "QtWidgets/[A-Za-z]+|QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QAbstractButton|QPushButton|QLabel|QLineEdit|QComboBox|QCheckBox|QRadioButton|QMessageBox|QFileDialog|QLayout|QBoxLayout|QVBoxLayout|QHBoxLayout|QGridLayout|QScrollArea|QFrame|QToolTip|QStyle|QStyleOption|QTreeWidget|QListWidget|QTableWidget|QSpinBox|QSlider|QProgressBar|QGraphicsView|QMenu|QAction|QSystemTrayIcon")

set(violations "")

# scan(folder pattern rule [allowed]): every include under folder whose name matches
# pattern breaks rule, unless its name matches allowed.
function(scan folder pattern rule)
  set(allowed "${ARGV3}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false
    "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.cc")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})[>\"/]")
    foreach(line IN LISTS lines)
      if(allowed AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"](${allowed})[>\"/]")
        continue()
      endif()
      file(RELATIVE_PATH rel "${ROOT}" "${file}")
      string(STRIP "${line}" line)
      set(violations "${violations}\n  ${rel}: ${line}   (${rule})")
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS program_folders)
  # The folders this one must not include: every other folder of the program
  # that is not below it (the GUI siblings have a rule of their own).
  set(above "")
  foreach(other IN LISTS program_folders)
    if(other STREQUAL folder OR other MATCHES "^(${below_${folder}})$")
      continue()
    endif()
    if(gui_siblings_${folder} AND other MATCHES "^(${gui_siblings_${folder}})$")
      continue()
    endif()
    list(APPEND above ${other})
  endforeach()
  if(above)
    list(JOIN above "|" above)
    scan(${folder} "(${above})/[^>\"]*" "${folder} includes a folder that is not below it")
  endif()
  if(gui_siblings_${folder})
    scan(${folder} "(${gui_siblings_${folder}})/[^>\"]*" "GUI folders include each other")
  endif()
  scan(${folder} "(${outside_folders})/[^>\"]*" "the program includes a folder outside it")
  scan(${folder} "uncalled/[^>\"]*" "the program includes the uncalled library")
endforeach()
foreach(folder platform core media resample guisupport)
  scan(${folder} "${widget_headers}" "widget header in a widget-free folder")
endforeach()
foreach(folder viewer/model connect/model config/model)
  scan(${folder} "${widget_headers}" "widget header in a widget-free folder")
  scan(${folder} "(${gui_folders})/[^>\"]*" "GUI folder in a widget-free folder" "(${model_folders})/[^>\"]*")
  scan(${folder} "(skin|tools)/[^>\"]*" "skin generator or tool in a widget-free folder")
endforeach()

# Parts that silently drop out of the build.
set(tree_files "")
if(EXISTS "${ROOT}/CMakeLists.txt")
  list(APPEND tree_files "${ROOT}/CMakeLists.txt")
endif()
file(GLOB top_folders LIST_DIRECTORIES true "${ROOT}/*")
foreach(dir IN LISTS top_folders)
  # Build trees and hidden folders are not sources.
  get_filename_component(name "${dir}" NAME)
  if(NOT IS_DIRECTORY "${dir}" OR name MATCHES "^(build.*|\\..*)$")
    continue()
  endif()
  file(GLOB_RECURSE found LIST_DIRECTORIES false
    "${dir}/CMakeLists.txt" "${dir}/*.cmake" "${dir}/*.h" "${dir}/*.cpp")
  list(APPEND tree_files ${found})
endforeach()
foreach(file IN LISTS tree_files)
  # The check and its planted trees name the patterns they look for.
  file(RELATIVE_PATH rel "${ROOT}" "${file}")
  if(rel MATCHES "^tests/checks/")
    continue()
  endif()
  if(file MATCHES "\\.(txt|cmake)$")
    file(STRINGS "${file}" lines REGEX "^[ \t]*include[ \t]*\\([^)]*OPTIONAL")
    set(rule "optional part of the build")
  else()
    file(STRINGS "${file}" lines REGEX "__has_include")
    set(rule "optional part of a program")
  endif()
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH rel "${ROOT}" "${file}")
    string(STRIP "${line}" line)
    set(violations "${violations}\n  ${rel}: ${line}   (${rule})")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layering rules broken:${violations}")
endif()
message(STATUS "Layering rules hold under ${ROOT}")
