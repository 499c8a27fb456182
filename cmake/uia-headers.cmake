# The UI Automation client interfaces (IUIAutomation, ...) are missing from some mingw-w64
# headers. When the toolchain's <uiautomationclient.h> lacks them, generate that header and
# <uiautomationcore.h> with widl from Wine's IDL files into the build tree.
include(CheckCXXSourceCompiles)

set(RECORDER_WINE_IDL_DIR /usr/include/wine/wine/windows CACHE PATH "Where Wine's UI Automation IDL files live")
set(uia_generated_dir ${CMAKE_BINARY_DIR}/uia-include)

set(CMAKE_REQUIRED_DEFINITIONS -DWIN32_LEAN_AND_MEAN -DUNICODE)
check_cxx_source_compiles([[
#include <windows.h>
#include <uiautomationclient.h>
int main() { IUIAutomation* automation = nullptr; return automation != nullptr; }
]] RECORDER_TOOLCHAIN_HAS_IUIAUTOMATION)
unset(CMAKE_REQUIRED_DEFINITIONS)

add_library(uia_headers INTERFACE)
if(NOT RECORDER_TOOLCHAIN_HAS_IUIAUTOMATION)
  find_program(WIDL_EXECUTABLE widl REQUIRED)
  file(MAKE_DIRECTORY ${uia_generated_dir})
  foreach(name uiautomationcore uiautomationclient)
    set(idl ${RECORDER_WINE_IDL_DIR}/${name}.idl)
    if(NOT EXISTS ${idl})
      message(FATAL_ERROR "${idl} not found: install libwine-dev")
    endif()
    set(header ${uia_generated_dir}/${name}.h)
    if(NOT EXISTS ${header} OR ${idl} IS_NEWER_THAN ${header})
      execute_process(
        COMMAND ${WIDL_EXECUTABLE} -m64 -h -o ${header} -I${RECORDER_WINE_IDL_DIR} ${idl}
        RESULT_VARIABLE widl_result ERROR_VARIABLE widl_error OUTPUT_QUIET)
      if(NOT widl_result EQUAL 0)
        file(REMOVE ${header})
        message(FATAL_ERROR "widl failed on ${idl}: ${widl_error}")
      endif()
    endif()
  endforeach()
  target_include_directories(uia_headers BEFORE INTERFACE ${uia_generated_dir})
endif()
