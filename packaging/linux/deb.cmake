# The Debian package's settings (CPack's DEB generator), included by packaging/CMakeLists.txt.
# Dependencies come from dpkg-shlibdeps. The caches of the desktop need no maintainer scripts:
# the packages that own them watch their folders with file triggers (shared-mime-info on
# /usr/share/mime/packages, gdk-pixbuf on its loaders folder, hicolor-icon-theme on its icons,
# desktop-file-utils on /usr/share/applications), so dpkg refreshes each cache after installing
# or removing our files there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME quillet)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${TOOLKIT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillet developers <quillet@example.org>")
set(CPACK_PACKAGE_CONTACT "The Quillet developers <quillet@example.org>")
# libspilocal.so is found through the programs' and plug-ins' own search paths inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The summary is CPACK_PACKAGE_DESCRIPTION_SUMMARY (packaging/CMakeLists.txt); this is the long
# description, which CPack indents (an empty line becomes " .").
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillet is a Japanese-language editor of ZEKO visual-novel scripts (files
ending .zeko, in Shift-JIS): one text box, menus and picker dialogs that insert
ready-made fragments and turn readable labels into tags.

The package also holds the toolkit's Susie-interface plug-ins as Linux shared
objects (PDT10 pictures, PDT10 as an archive of bitmaps, side-by-side JPEG
pictures, SAR archives) and the command-line tools spihost (a plug-in host),
pdt10enc (PNG or BMP to PDT10) and sarpack (a folder to a SAR archive).")
