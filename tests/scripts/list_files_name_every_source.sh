#!/bin/bash
# Every C++ file of the project is named in a list file: the nearest CMakeLists.txt in its
# folder or above names it by its path from there. Nothing is globbed, so a file left out
# would silently not be built (a test that never runs). Prints each file left out.
root=$1
cd "$root" || exit 2
missing=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  while [ ! -f "$dir/CMakeLists.txt" ] && [ "$dir" != . ]; do dir=$(dirname "$dir"); done
  rel=${file#"$dir"/}
  if ! grep -qE "(^|[[:space:](/])${rel//./\\.}([[:space:])]|$)" "$dir/CMakeLists.txt"; then
    echo "not named in $dir/CMakeLists.txt: $file"
    missing=1
  fi
done < <(find src tests tools bench -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
[ "$missing" -eq 0 ] && echo "every source file is named in a list file"
exit "$missing"
