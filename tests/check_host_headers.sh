#!/bin/sh
# Fails when a program source other than a *_posix.cpp file includes a host header.
cd "$1" || exit 2
hits=$(grep -n -E '#include *<(unistd|fcntl|dirent|termios|signal|poll|sys/[a-z_]+)\.h>' \
  support/* dos/* eps/* command/* container/* postscript/* dcs/* console/* help/* app/* \
  2>/dev/null | grep -v '_posix\.cpp:')
if [ -n "$hits" ]; then
  echo "host headers outside *_posix.cpp files:"
  echo "$hits"
  exit 1
fi
exit 0
