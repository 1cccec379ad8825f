#!/usr/bin/env python3
"""Signature check of a large upgrade package: its peak memory and its time.

Makes a signed package of --size MiB (default 1024): a small Windows program
with the data after its sections, as installers carry theirs, signed with a
test root by osslsigncode (the test fixtures' tools, tests/fixtures/
make_signed_pe.py). Then, after one uncounted pass that brings the file into
the page cache, each round runs in turn (the order rotates):

  * `sha256sum` of the same file: the time of reading and hashing it once;
  * `openssl dgst -sha256` of it: the same with OpenSSL's SHA-256, which the
    check uses (Debian's sha256sum has its own, which does not use the
    processor's SHA instructions);
  * quorvel_bench_codesign (codesign_check.cc): one check through the
    client's checker module, as the client's UI process runs it; its
    resident size before (idle) and at its peak, and the check's time;
  * with --in-memory, the same check of the file read whole into memory
    first, as the client did before, for comparison.

Prints the medians and the ratios: check / sha256sum (and / openssl dgst)
in time, and the peak growth over idle. Python standard library only, with
openssl and osslsigncode on the path.

    codesign_check.py --build-dir BUILD [--size MIB] [--rounds N] [--in-memory]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.join(HERE, "..")
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
SIGNER = "Quorvel Software Co., Ltd."


def make_package(work, size_mib):
    """The signed package's path, and the root it chains to."""
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_signed_pe.py"), work], check=True)
    unsigned = os.path.join(work, "large_unsigned.exe")
    shutil.copyfile(os.path.join(work, "unsigned64.exe"), unsigned)
    chunk = bytes((i * 2654435761 >> 24) & 0xFF for i in range(1 << 20))
    with open(unsigned, "ab") as f:
        for _ in range(size_mib):
            f.write(chunk)
    package = os.path.join(work, "package.exe")
    pki = os.path.join(work, "pki")
    subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(pki, "signer.pem"),
                    "-key", os.path.join(pki, "signer.key"), "-h", "sha256",
                    "-in", unsigned, "-out", package], check=True, stdout=subprocess.DEVNULL)
    os.remove(unsigned)
    return package, os.path.join(work, "root.pem")


def timed(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def timed_sha256sum(package):
    return timed(["sha256sum", package])


def run_check(program, package, root, env, in_memory=False):
    """{'seconds', 'idle_kib', 'peak_kib'} of one check, which must verify."""
    args = [program, "--file", package, "--signer", SIGNER, "--ca-file", root]
    if in_memory:
        args.append("--in-memory")
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    fields = dict(item.split("=", 1) for item in done.stdout.split())
    if done.returncode != 0 or fields.get("verdict") != "verified":
        sys.exit("the check did not verify the package: %s%s" % (done.stdout, done.stderr))
    return {"seconds": float(fields["seconds"]), "idle_kib": int(fields["idle_kib"]),
            "peak_kib": int(fields["peak_kib"])}


def mib(kib):
    return kib / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--size", type=int, default=1024, help="package size in MiB")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--in-memory", action="store_true",
                        help="also check the package read whole into memory")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    program = os.path.join(build, "bench", "quorvel_bench_codesign")
    env = dict(os.environ, QUORVEL_EXTENSION_DIR=build)

    work = tempfile.mkdtemp(prefix="quorvel-codesign-bench-")
    try:
        package, root = make_package(work, args.size)
        size = os.path.getsize(package)
        # Uncounted: the file into the page cache, the module from disk.
        timed_sha256sum(package)
        run_check(program, package, root, env)

        kinds = ["sha256sum", "openssl dgst", "check"] + (["in memory"] if args.in_memory else [])
        results = {kind: [] for kind in kinds}
        for round_ in range(args.rounds):
            for kind in kinds[round_ % len(kinds):] + kinds[:round_ % len(kinds)]:
                if kind == "sha256sum":
                    results[kind].append({"seconds": timed_sha256sum(package)})
                elif kind == "openssl dgst":
                    results[kind].append({"seconds": timed(["openssl", "dgst", "-sha256", package])})
                else:
                    results[kind].append(run_check(program, package, root, env, kind == "in memory"))

        print("package: %.1f MiB, signed (sha256), %d rounds; medians:" % (size / 2**20, args.rounds))
        print("  %-12s %10s %12s %12s %12s" % ("", "seconds", "idle MiB", "peak MiB", "growth MiB"))
        growth = {}
        for kind in kinds:
            seconds = statistics.median(r["seconds"] for r in results[kind])
            if "idle_kib" not in results[kind][0]:
                print("  %-12s %10.3f" % (kind, seconds))
                continue
            idle = statistics.median(mib(r["idle_kib"]) for r in results[kind])
            peak = statistics.median(mib(r["peak_kib"]) for r in results[kind])
            growth[kind] = max(mib(r["peak_kib"] - r["idle_kib"]) for r in results[kind])
            print("  %-12s %10.3f %12.1f %12.1f %12.1f" % (kind, seconds, idle, peak,
                                                          statistics.median(mib(r["peak_kib"] - r["idle_kib"])
                                                                            for r in results[kind])))
        base = statistics.median(r["seconds"] for r in results["sha256sum"])
        print("ratios:")
        check = statistics.median(r["seconds"] for r in results["check"])
        print("  check / sha256sum %.2f" % (check / base))
        print("  check / openssl dgst %.2f" % (check / statistics.median(r["seconds"] for r in results["openssl dgst"])))
        print("  check memory growth, largest %.1f MiB (goal: under 32)" % growth["check"])
        if args.in_memory:
            print("  in memory / sha256sum %.2f" %
                  (statistics.median(r["seconds"] for r in results["in memory"]) / base))
            print("  in memory growth, largest %.1f MiB" % growth["in memory"])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
