# Run by CPack before it makes the Debian package: the package's Depends
# come from dpkg-shlibdeps, which CPack finds with file, and a package made
# without them would install without its libraries and fail to run.
find_program(TAVREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TAVREL_FILE file)
if(NOT TAVREL_DPKG_SHLIBDEPS OR NOT TAVREL_FILE)
  message(FATAL_ERROR "the package's dependencies cannot be computed: install dpkg-dev and file "
                      "(as root: apt-get install dpkg-dev file), or run ./setup deb, which does")
endif()
