#!/bin/sh
# Fails when a program source other than a *_posix.cpp file includes a header that is not
# on the allow-list: the C++ standard library's headers, and the program's own headers as
# "folder/name.h". Host headers (<unistd.h>, <spawn.h>, <pwd.h>, ...) belong in the
# *_posix.cpp files alone. The one library the program uses, libtiff, has its header
# included by render/libtiff.h alone, which loads it for every reader and writer of a TIFF.
# Usage: check_host_headers.sh <source folder>
cd "$1" || exit 2
allowed='algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
ctime cuchar cwchar cwctype deque exception execution expected filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version'
allowed=" $(printf '%s' "$allowed" | tr '\n' ' ') "
layers='support dos eps render command container postscript dcs console help app tools'
status=0
for folder in $layers; do
  for file in "$folder"/*; do
    case $file in
      *_posix.cpp) continue ;;
      *.cpp | *.h | *.h.in) ;;
      *) continue ;;
    esac
    grep -n '^[[:space:]]*#[[:space:]]*include' "$file" | while IFS= read -r line; do
      header=$(printf '%s\n' "$line" | sed -n 's/.*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p')
      own=$(printf '%s\n' "$line" | sed -n 's/.*#[[:space:]]*include[[:space:]]*"\([a-z]*\/[a-z_0-9]*\.h\)".*/\1/p')
      if [ "$header" = tiffio.h ] && [ "$file" = render/libtiff.h ]; then
        continue
      elif [ -n "$header" ]; then
        case $allowed in
          *" $header "*) continue ;;
        esac
      elif [ -n "$own" ] && { [ -e "$own" ] || [ -e "$own.in" ]; }; then
        continue
      fi
      echo "$file:$line"
    done
  done
done >"${TMPDIR:-/tmp}/vokt-headers.$$"
if [ -s "${TMPDIR:-/tmp}/vokt-headers.$$" ]; then
  echo "headers off the allow-list outside *_posix.cpp files:"
  cat "${TMPDIR:-/tmp}/vokt-headers.$$"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/vokt-headers.$$"
exit $status
