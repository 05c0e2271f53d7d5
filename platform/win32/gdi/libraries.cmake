# The drawing side draws through cairo (PDF pages) and FreeType with fontconfig, and writes PNG
# files with libpng. The window side shows windows on an X display through Xlib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_GDI_LIBS REQUIRED IMPORTED_TARGET cairo freetype2 fontconfig libpng)
pkg_check_modules(QV_X11_LIBS REQUIRED IMPORTED_TARGET x11)
target_link_libraries(win32_ui PRIVATE PkgConfig::QV_GDI_LIBS PkgConfig::QV_X11_LIBS)
qv_fuzz(fuzz_gdi_metafile SOURCES gdi/fuzz/metafile_fuzz.cpp LIBS win32)
qv_fuzz(fuzz_gdi_dib SOURCES gdi/fuzz/dib_fuzz.cpp LIBS win32)
qv_fuzz(fuzz_gdi_png SOURCES gdi/fuzz/png_fuzz.cpp LIBS win32)
if(TARGET fuzz_gdi_png)
  target_include_directories(fuzz_gdi_png PRIVATE private)
endif()
