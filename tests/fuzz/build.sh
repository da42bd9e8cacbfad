#!/usr/bin/env bash
# Builds the record-reader fuzz target with libFuzzer and AddressSanitizer (not part of CTest).
#   bash tests/fuzz/build.sh            -> build/fuzz/records_fuzz
#   build/fuzz/records_fuzz -max_total_time=600 build/fuzz/corpus tests/fuzz/seeds
# Needs clang 16 or later (libstdc++ 12's <expected> needs its concepts support; older clang
# versions cannot compile it): apt-get install clang-16 libclang-rt-16-dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_OUT:-$root/build/fuzz}
cxx=${CXX_FUZZ:-}
if [[ -z $cxx ]]; then
  for c in clang++-19 clang++-18 clang++-17 clang++-16; do
    if command -v "$c" >/dev/null; then cxx=$c; break; fi
  done
fi
if [[ -z $cxx ]]; then
  echo "build.sh: needs clang++ 16 or later (apt-get install clang-16 libclang-rt-16-dev)" >&2
  exit 1
fi
mkdir -p "$out/corpus"
# libstdc++ 12 guards std::expected behind the C++20 concepts feature macro, which clang 16-18
# implement but do not announce yet.
flags=(-std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L -O1 -g -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/platform/morv_base/include" -I"$root/platform/collab_types/include"
       -I"$root/apps/file-explorer/src")
srcs=("$root/tests/fuzz/records_fuzz.cpp"
      "$root"/platform/morv_base/src/{strict_json,uuid,hex,utf8,path_components}.cpp
      "$root"/platform/collab_types/src/collab_types.cpp
      "$root"/apps/file-explorer/src/folder/{records,records_share_history,records_availability,records_control,xattr}.cpp
      "$root/tests/fuzz/model_stub.cpp")
"$cxx" "${flags[@]}" "${srcs[@]}" -lcrypto -o "$out/records_fuzz"
echo "built $out/records_fuzz"
