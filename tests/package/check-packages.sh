#!/usr/bin/env bash
# Builds the Debian packages from an already built tree and checks them.
#
#   tests/package/check-packages.sh BUILD_DIR
#
# BUILD_DIR must have the target "installable" built (the modules, mcsteps,
# its manual page and the host library). For every package: its name,
# version and architecture as Debian expects them. For amd64 (a native
# tree): the packages unpacked into a temporary root give a working
# mcsteps, run from an unrelated folder, and a consumer project built
# against the unpacked development package with find_package(MotionSteps)
# builds and runs examples/host/. For armhf (the cross tree): the runtime
# package holds 32-bit ARM modules and depends on the armhf libraries.
set -euo pipefail

build=$(cd "$1" && pwd)
packages="$build/packages"
rm -rf "$packages"
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log"; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
field() { dpkg-deb -f "$1" "$2"; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] && [ -n "$arch" ] || fail "no version or architecture in $build/CPackConfig.cmake"

for name in motionsteps motionsteps-tools motionsteps-dev; do
  deb="$packages/${name}_${version}-1_${arch}.deb"
  [ -f "$deb" ] || fail "$deb was not built"
  [ "$(field "$deb" Package)" = "$name" ] || fail "$deb: Package is $(field "$deb" Package)"
  [ "$(field "$deb" Version)" = "${version}-1" ] || fail "$deb: Version is $(field "$deb" Version)"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is $(field "$deb" Architecture)"
  [[ "$(field "$deb" Maintainer)" == *@* ]] || fail "$deb: no Maintainer"
  echo "ok: $(basename "$deb"): $(field "$deb" Depends)"
done
runtime="$packages/motionsteps_${version}-1_${arch}.deb"
tools="$packages/motionsteps-tools_${version}-1_${arch}.deb"
dev="$packages/motionsteps-dev_${version}-1_${arch}.deb"
for library in libc6 libstdc++6 libsqlite3-0 libxml2; do
  [[ "$(field "$runtime" Depends)" == *"$library "* ]] || fail "motionsteps does not depend on $library"
done
[[ "$(field "$tools" Depends)" == *"motionsteps (= ${version}-1)"* ]] || fail "motionsteps-tools does not depend on motionsteps"
[[ "$(field "$dev" Depends)" == *"motionsteps (= ${version}-1)"* ]] || fail "motionsteps-dev does not depend on motionsteps"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
for deb in "$runtime" "$tools" "$dev"; do dpkg -x "$deb" "$root"; done
modules="$root/usr/lib/motionsteps/_binARM32"
for module in MotionSteps Brindal Quorvel Streams MotionSimulation Fieldbus; do
  [ -f "$modules/$module.so" ] || fail "$module.so is not in the runtime package"
done

if [ "$arch" = armhf ]; then
  for module in "$modules"/*.so "$root/usr/bin/mcsteps"; do
    header=$(readelf -h "$module")
    grep -q "Class: *ELF32" <<<"$header" && grep -q "Machine: *ARM" <<<"$header" ||
      fail "$module is not a 32-bit ARM file"
  done
  echo "ok: the armhf packages hold 32-bit ARM modules and mcsteps"
  if command -v qemu-arm >/dev/null; then
    mkdir -p "$work/elsewhere" && cd "$work/elsewhere"
    unset MOTIONSTEPS_MODULES
    qemu-arm "$root/usr/bin/mcsteps" run "$root/usr/share/motionsteps/examples/pick-and-place.xml" >run.txt ||
      { cat run.txt; fail "the unpacked armhf mcsteps did not run the example"; }
    echo "ok: the unpacked armhf mcsteps runs an example from an unrelated folder under qemu-arm"
  fi
  exit 0
fi

# The unpacked tree works from an unrelated folder, without any variable.
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
cd "$elsewhere"
unset MOTIONSTEPS_MODULES
mcsteps="$root/usr/bin/mcsteps"
"$mcsteps" --help | grep -q "usage: mcsteps run" || fail "mcsteps --help"
"$mcsteps" --version | grep -qx "mcsteps $version" || fail "mcsteps --version"
"$mcsteps" list | grep -q "MCScannerWrite" || fail "mcsteps list"
"$mcsteps" run "$root/usr/share/motionsteps/examples/pick-and-place.xml" --junit steps.xml >run.txt ||
  { cat run.txt; fail "mcsteps run of the installed example"; }
grep -q "OK: every step succeeded" run.txt || fail "the installed example did not succeed"
[ -s steps.xml ] || fail "the JUnit report was not written in the folder mcsteps was started from"
for example in "$root"/usr/share/motionsteps/examples/*.xml; do
  xmllint --noout --schema "$root/usr/share/motionsteps/sequence.xsd" "$example" 2>/dev/null ||
    fail "$example does not validate against the installed schema"
done
gzip -t "$root/usr/share/man/man1/mcsteps.1.gz" || fail "manual page"
bash -n "$root/usr/share/bash-completion/completions/mcsteps" || fail "bash completion"
echo "ok: the unpacked mcsteps runs an example from an unrelated folder"

# A consumer project against the unpacked development package only.
cmake -S "$root/usr/share/motionsteps/examples/host" -B "$work/host" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$work/host.log" 2>&1 ||
  { cat "$work/host.log"; fail "the host example does not configure against the package"; }
cmake --build "$work/host" >>"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the host example does not build"; }
"$work/host/motionsteps-host-example" >host.txt || { cat host.txt; fail "the host example failed"; }
grep -q "PositionAxis1=12.5" host.txt && grep -q "PositionAxis2=-3" host.txt ||
  { cat host.txt; fail "the host example did not read the controller's position"; }
echo "ok: examples/host builds against the unpacked development package and runs"

# The pkg-config file of the unpacked package.
PKG_CONFIG_PATH="$(dirname "$(find "$root/usr/lib" -name motionsteps.pc)")" pkg-config --cflags motionsteps | grep -q -- "-I.*include/motionsteps" ||
  fail "pkg-config --cflags motionsteps"
echo "ok: pkg-config"
