# The drawing side draws through cairo (PDF pages) and FreeType with fontconfig, and writes PNG
# files with libpng.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_GDI_LIBS REQUIRED IMPORTED_TARGET cairo freetype2 fontconfig libpng)
target_link_libraries(win32_ui PRIVATE PkgConfig::QV_GDI_LIBS)
qv_fuzz(fuzz_gdi_metafile SOURCES gdi/fuzz/metafile_fuzz.cpp LIBS win32)
qv_fuzz(fuzz_gdi_dib SOURCES gdi/fuzz/dib_fuzz.cpp LIBS win32)
