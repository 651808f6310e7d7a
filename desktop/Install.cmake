# Run by `cmake --install`: the desktop entries and the AppStream metainfo, written with the
# prefix being installed to (the entries start the programs by their installed path, in the
# folder of the installed production, since the player reads ZUL-Silo.zul from its working folder).
#   SOURCE (this folder), VERSION
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}${prefix}")
set(BINDIR "${prefix}/bin")
set(DATADIR "${prefix}/share/zephkit")
foreach(name org.zephkit.zephview.desktop org.zephkit.zephview-dev.desktop)
  configure_file("${SOURCE}/${name}.in" "${root}/share/applications/${name}" @ONLY)
  message(STATUS "Installing: ${root}/share/applications/${name}")
endforeach()
configure_file("${SOURCE}/org.zephkit.zephview.metainfo.xml.in"
  "${root}/share/metainfo/org.zephkit.zephview.metainfo.xml" @ONLY)
message(STATUS "Installing: ${root}/share/metainfo/org.zephkit.zephview.metainfo.xml")
