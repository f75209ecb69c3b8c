# The Windows build has no ICU: text order and letter case come from the
# system's own national-language functions (the *_win32.cc backends). This
# module stands in for CMake's FindICU there, so components that link ICU on
# Linux configure unchanged, linking nothing.
set(ICU_FOUND TRUE)
foreach(component uc i18n data)
  if(NOT TARGET ICU::${component})
    add_library(ICU::${component} INTERFACE IMPORTED)
  endif()
endforeach()
