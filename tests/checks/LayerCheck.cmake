# The layering rules of the sources, checked over the tree under ROOT:
#   - core/ includes nothing of media/, viewer/, connect/, config/ (nor of the
#     widget folders above them): the core builds and tests on the platform alone;
#   - core/, media/ and resample/ include no widget header (Qt Widgets or the
#     project's controls/, guisupport/, viewer/, connect/, config/ folders);
#   - the widget-free halves of the GUI folders (viewer/model/, connect/model/,
#     config/model/) include no widget header, no GUI folder (controls/,
#     guisupport/, app/, the windows of viewer/, connect/, config/) and neither the
#     skin generator nor the tools;
#   - the GUI folders viewer/, connect/ and config/ never include each other (the
#     program's start-up in app/ ties them together);
#   - no folder of the program includes uncalled/, the library of code nothing in
#     the program calls: only its tests link it;
#   - no build or source file makes a part optional: no include(... OPTIONAL) in
#     CMake, no __has_include in the sources.
# Usage: cmake -DROOT=<source tree> -P LayerCheck.cmake; fails with the list of
# offending lines.
if(NOT ROOT)
  message(FATAL_ERROR "LayerCheck: set ROOT to the source tree")
endif()

set(upper_folders "media|viewer|connect|config|controls|guisupport|app|skin|tools")
set(widget_folders "controls|guisupport|viewer|connect|config|app")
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

scan(core "(${upper_folders})/[^>\"]*" "core includes a folder above it")
foreach(folder core media resample)
  scan(${folder} "${widget_headers}" "widget header in a widget-free folder")
  scan(${folder} "(${widget_folders})/[^>\"]*" "widget folder in a widget-free folder")
endforeach()
foreach(folder viewer/model connect/model config/model)
  scan(${folder} "${widget_headers}" "widget header in a widget-free folder")
  scan(${folder} "(${gui_folders})/[^>\"]*" "GUI folder in a widget-free folder" "(${model_folders})/[^>\"]*")
  scan(${folder} "(skin|tools)/[^>\"]*" "skin generator or tool in a widget-free folder")
endforeach()
scan(viewer "(connect|config)/[^>\"]*" "GUI folders include each other")
scan(connect "(viewer|config)/[^>\"]*" "GUI folders include each other")
scan(config "(viewer|connect)/[^>\"]*" "GUI folders include each other")
foreach(folder platform resample core media guisupport controls viewer connect config skin tools app)
  scan(${folder} "uncalled/[^>\"]*" "the program includes the uncalled library")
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
