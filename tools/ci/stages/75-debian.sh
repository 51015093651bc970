# The Debian packages (debian/): libvorn-utils1, libvorn-utils-dev and
# vorn-utils built with dpkg-buildpackage from a copy of the checkout in
# build/deb/src (the .deb files land in build/deb/), checked by lintian,
# then installed into a clean Debian 12 root (minbase, with what
# debian/tests/control says the hosts need), where debian/tests/hosts runs
# the hosts and the tool, and purged again: nothing of them may stay
# behind. The root comes from the Debian mirror the machine's apt uses; its
# tarball is kept in build/deb/cache/ for the next run on the same machine.
# First, the configure-only checks of the platforms this machine cannot
# build for (tests/platforms/configure_test.sh: Apple's link options, the
# Windows architectures' folders and import libraries).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
source tools/ci/lib.sh
ensure_packages build-essential cmake debhelper dpkg-dev help2man lintian mmdebstrap \
  libcli11-dev nlohmann-json3-dev clang llvm

start=$SECONDS
echo "== configure for Apple and Windows targets"
logged platforms.configure tests/platforms/configure_test.sh build/platforms
cat "$VORN_LOG_DIR/platforms.configure.log"

# The root's files are root's: making it, entering it and removing it take
# root, as the rest of the stage does not.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
work=$PWD/build/deb
root=$work/root
as_root umount "$root/proc" 2>/dev/null || true
as_root rm -rf "$root"

# The files of the checkout as they are (tracked or new, not ignored), so
# that uncommitted changes are packaged too; outside a git checkout, all
# but build/.
copy_checkout() {
  rm -rf "$1"
  mkdir -p "$1"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
      tar -c --null -T - -f - | tar -x -C "$1"
  else
    tar -c --exclude=./build -f - . | tar -x -C "$1"
  fi
}
copy_checkout "$work/src"
rm -f "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo
echo "== dpkg-buildpackage"
(cd "$work/src" &&
  logged deb.build env DEB_BUILD_OPTIONS="parallel=$(njobs) noautodbgsym" \
    dpkg-buildpackage -us -uc -b --post-clean)
ls "$work"/*.deb | sed "s|^$PWD/|   |"
echo "== built in $((SECONDS - start)) s"

# These packages are the project's own, not uploaded to Debian: no bug of
# Debian's asks for them.
echo "== lintian"
logged deb.lintian lintian --fail-on error --display-level '>=warning' \
  --suppress-tags initial-upload-closes-no-bugs "$work"/vorn-utils_*.changes
cat "$VORN_LOG_DIR/deb.lintian.log"

# The root: minbase Debian 12 and the packages of the hosts' Depends in
# debian/tests/control that are not ours.
packages=$(sed -n 's/^Package: *//p' debian/control | tr '\n' ' ')
include=$(sed -n 's/^Depends: *//p' debian/tests/control | tr ',' '\n' | tr -d ' ' |
          grep -vxF -f <(tr ' ' '\n' <<<"$packages" | grep .) | paste -sd, -)
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
         grep -m1 '/debian/$' || echo http://deb.debian.org/debian/)
key=$(printf '%s\n' bookworm minbase "$include" "$mirror" | sha256sum | cut -c1-16)
tarball=$work/cache/bookworm-minbase-$key.tar
if [ ! -f "$tarball" ]; then
  echo "== mmdebstrap bookworm with $include from $mirror (kept in ${tarball#"$PWD"/})"
  mkdir -p "$work/cache"
  rm -rf "$work"/cache/bookworm-minbase-*
  logged deb.mmdebstrap as_root mmdebstrap --variant=minbase --format=tar \
    --include="$include" bookworm "$tarball.part" "$mirror"
  mv "$tarball.part" "$tarball"
fi
as_root mkdir -p "$root"
as_root tar -x -f "$tarball" -C "$root"
as_root mkdir -p "$root/tmp/debs" "$root/tmp/src"
as_root cp "$work"/*.deb "$root/tmp/debs/"
as_root cp -a "$work/src/." "$root/tmp/src/"

as_root mount -t proc proc "$root/proc"
trap 'as_root umount "$root/proc" 2>/dev/null || true' EXIT
in_root() { as_root chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

# What is on the root apart from the package manager's own records, the
# logs and the scratch space.
files_of_root() {
  in_root find / -xdev \( -path /proc -o -path /tmp -o -path /var/lib/dpkg \
    -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \) -prune -o -print |
    sort
}
files_of_root >"$work/root-before.txt"

echo "== install into a clean Debian 12 root"
logged deb.install in_root env DEBIAN_FRONTEND=noninteractive sh -c \
  'apt-get install -y --no-install-recommends /tmp/debs/*.deb'
echo "== debian/tests/hosts"
logged deb.hosts in_root sh -c 'cd /tmp/src && debian/tests/hosts'
cat "$VORN_LOG_DIR/deb.hosts.log"

echo "== purge: $packages"
logged deb.purge in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y $packages
files_of_root >"$work/root-after.txt"
left=$(in_root dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $packages 2>/dev/null |
       grep -v ' un *$' || true)
if [ -n "$left" ] || ! diff -u "$work/root-before.txt" "$work/root-after.txt"; then
  echo "the purge left packages or files behind: ${left:-(the files above)}" >&2
  exit 1
fi
echo "== purged: no package and no file left"
as_root umount "$root/proc"
trap - EXIT
as_root rm -rf "$root"
echo "== stage done in $((SECONDS - start)) s"
