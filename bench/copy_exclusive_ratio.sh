#!/usr/bin/env bash
# Runs the copy and hashing benchmarks (Release build) and prints the ratio of
# the verified exclusive copy to "cp then sha256sum", and our SHA-256
# throughput beside "openssl speed -evp sha256". SELVARIN_BENCH_DIR picks the
# scratch folder (a real disk, not tmpfs); it is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${SELVARIN_BENCH_BUILD_DIR:-build/bench}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELVARIN_BUILD_TESTS=OFF -DSELVARIN_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target selvarin_bench -j 4 >/dev/null

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$BUILD_DIR/bin/selvarin_bench" --benchmark_filter='1GiB|BM_Sha256' --benchmark_format=console \
  --benchmark_out="$out" --benchmark_out_format=json

openssl_line="$(openssl speed -evp sha256 -seconds 3 2>/dev/null | grep -i '^sha256' | tail -1)"
python3 - "$out" "$openssl_line" <<'PY'
import json, sys
runs = {b["name"].split("/iterations")[0].split("/manual_time")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type", "iteration") == "iteration"}
copy = runs["BM_CopyExclusive1GiB"]["real_time"]
cp = runs["BM_CpThenSha256sum1GiB"]["real_time"]
print(f"copyExclusive 1 GiB: {copy:.0f} ms; cp + sha256sum: {cp:.0f} ms; ratio {copy / cp:.2f}")
ours = runs["BM_Sha256/16384"]["bytes_per_second"] / 1e9
ours_big = runs["BM_Sha256/1048576"]["bytes_per_second"] / 1e9
fields = sys.argv[2].split()
if fields:
    openssl = float(fields[-1].rstrip("k")) * 1000 / 1e9
    print(f"SHA-256: ours {ours:.2f} GB/s (16 KiB chunks), {ours_big:.2f} GB/s (1 MiB); "
          f"openssl speed 16 KiB: {openssl:.2f} GB/s; ratio {ours / openssl:.2f}")
PY
