# The drawing side draws through cairo (PDF pages, PNG files) and FreeType with fontconfig.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_GDI_LIBS REQUIRED IMPORTED_TARGET cairo freetype2 fontconfig libpng)
target_link_libraries(win32 PRIVATE PkgConfig::QV_GDI_LIBS)
