# Turns the export tables of the system libraries (data/exports/<library>.tsv,
# rows "ORDINAL<TAB>NAME<TAB>KIND") into two sources of the runtime:
#   ROWS_OUTPUT      the table of every export (library, ordinal, name, kind)
#   DEFAULTS_OUTPUT  a weak default definition __imp__<NAME> for every
#                    function export, which the generated code of an import
#                    calls; a project replaces one by defining its own.
# Run as: cmake -DTABLE_DIR=... -DLIBRARIES=a;b -DROWS_OUTPUT=... -DDEFAULTS_OUTPUT=... -P export_table.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required TABLE_DIR LIBRARIES ROWS_OUTPUT DEFAULTS_OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "export_table.cmake: ${required} is not set")
  endif()
endforeach()

set(header "// Generated from runtime/data/exports by runtime/cmake/export_table.cmake - do not edit.\n")
set(rows "${header}#include \"imports/export_table.h\"\n\nnamespace zav::imports {\n\nconst ExportRow kExportRows[] = {\n")
set(defaults "${header}#include \"imports/import_calls.h\"\n\n")
string(APPEND defaults
  "#define ZAV_DEFAULT_IMPORT(index, name)                       \\\n"
  "  extern \"C\" __attribute__((weak)) ZAV_FUNC(__imp__##name) { \\\n"
  "    ::zav::imports::CallExport(index, ctx, base);           \\\n"
  "  }\n\n")

set(index 0)
foreach(library IN LISTS LIBRARIES)
  set(table "${TABLE_DIR}/${library}.tsv")
  if(NOT EXISTS "${table}")
    message(FATAL_ERROR "export_table.cmake: ${table} not found")
  endif()
  file(STRINGS "${table}" lines)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t([A-Za-z_][A-Za-z0-9_]*)\t(function|variable)$")
      message(FATAL_ERROR "${table}:${line_number}: expected ORDINAL<TAB>NAME<TAB>function|variable")
    endif()
    set(ordinal "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(kind "${CMAKE_MATCH_3}")
    if(ordinal GREATER 65535)
      message(FATAL_ERROR "${table}:${line_number}: ordinal ${ordinal} is not a 16-bit number")
    endif()
    if(kind STREQUAL "variable")
      set(is_data true)
    else()
      set(is_data false)
      string(APPEND defaults "ZAV_DEFAULT_IMPORT(${index}, ${name})\n")
    endif()
    string(APPEND rows "    {\"${library}\", ${ordinal}, \"${name}\", ${is_data}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()

string(APPEND rows "};\n\nconst std::size_t kExportRowCount = ${index};\n\n}  // namespace zav::imports\n")

# Written only when the text changes, so that an unchanged table rebuilds nothing.
foreach(kind rows defaults)
  string(TOUPPER "${kind}_OUTPUT" output_variable)
  set(output "${${output_variable}}")
  file(WRITE "${output}.tmp" "${${kind}}")
  file(COPY_FILE "${output}.tmp" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.tmp")
endforeach()
