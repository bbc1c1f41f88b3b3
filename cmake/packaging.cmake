# The Debian package: cpack -G DEB in a build tree configured with the
# prefix /usr (the "package" presets do both). It holds what cmake --install
# installs; the programs' runtime dependencies come from dpkg-shlibdeps, which
# reads the shared libraries they link. deb_layout.cmake compresses the
# manual pages and the changelog and strips the programs, as Debian lays them
# out.

# The hardening Debian's own packages are built with: checked C library calls
# and relocations made read-only and bound when the program starts. Neither
# touches the arithmetic, so the sample files stay the same.
option(VESKSIM_HARDEN "Build with fortified C library calls and read-only relocations bound at start" OFF)
if(VESKSIM_HARDEN)
  target_compile_options(vesk_options INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  target_link_options(vesk_options INTERFACE -Wl,-z,relro,-z,now)
endif()

set(VESKSIM_PACKAGE_MAINTAINER
    "Seed 7a2066ba maintainers <maintainers@users.noreply.c-seed-7a2066ba.example>"
    CACHE STRING "The Maintainer field of the Debian package: a name and an e-mail address")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesksim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VESKSIM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test recordings of VESK weak-signal transmissions in noise")
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_PACKAGE_DESCRIPTION)
if(CPACK_PACKAGE_DESCRIPTION MATCHES "[\";]")
  # CPack would turn them into list separators in the control file.
  message(FATAL_ERROR "packaging/description: no double quote or semicolon, please")
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_layout.cmake)
set(CPACK_VESKSIM_STRIP ${CMAKE_STRIP})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VESKSIM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vesk's plots (curve, waterfall, score --png, and vesksim-waterfall, which
# runs vesk waterfall) are drawn by gnuplot; vesk says so when it is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
