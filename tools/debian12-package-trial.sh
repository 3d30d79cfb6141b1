#!/usr/bin/env bash
# Installs the package on a stock Debian 12 and checks it as a user meets it:
#   1. apt-get install ./korvane-desktop_….deb pulls the dependencies;
#   2. the app starts (under Xvfb, as an ordinary user) and shows its window,
#      whose picture is saved to look at: the login form;
#   3. a second start hands over to the first and exits, one app still runs;
#   4. apt-get remove leaves nothing of the package in system folders (the
#      user's own folders stay, as with every desktop app).
# The Debian 12 root is made once with debootstrap (needs deb.debian.org) in
# build/debian12/base and copied afresh for every trial; downloaded packages
# are kept in build/debian12/archives. A first run takes some minutes, so this
# is not part of ./dev test. Needs root (chroot, mounts).
# Usage: tools/debian12-package-trial.sh [PACKAGE.deb]
#   (default: the newest package ./dev package made)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/build/debian12"
BASE="$WORK/base"
TRIAL="$WORK/trial"
ARCHIVES="$WORK/archives"
OUT="$WORK/out"
MIRROR="http://deb.debian.org/debian"
USER_NAME="crm"

log() { printf '\n==> %s\n' "$*"; }
die() {
  echo "error: $*" >&2
  exit 1
}

[[ $(id -u) -eq 0 ]] || die "run as root (the trial uses chroot and mounts)"
for tool in debootstrap chroot mount; do
  command -v "$tool" >/dev/null || die "$tool is missing (tools/install-deps.sh installs it)"
done

deb="${1:-}"
if [[ -z $deb ]]; then
  deb="$(ls -t "$ROOT"/build/package*/package-out/korvane-desktop_*.deb 2>/dev/null | head -n 1 || true)"
  [[ -n $deb ]] || die "no package found: run ./dev package first, or name one"
fi
[[ -f $deb ]] || die "no such package: $deb"
deb="$(readlink -f "$deb")"

# ---- Mounts -----------------------------------------------------------------
# Nothing is ever deleted under a root that still has something mounted in it.
mounts_under() { awk -v p="$1/" 'index($2, p) == 1 { print $2 }' /proc/self/mounts | sort -r; }
unmount_all() {
  local m
  for m in $(mounts_under "$1"); do umount "$m" 2>/dev/null || umount -l "$m"; done
}
remove_root() {
  unmount_all "$1"
  [[ -z "$(mounts_under "$1")" ]] || die "still mounted under $1; not removing it"
  rm -rf --one-file-system "$1"
}
mount_system() {
  local r="$1"
  mount -t proc proc "$r/proc"
  mount -t sysfs sys "$r/sys"
  mount --bind /dev "$r/dev"
  mount -t devpts devpts "$r/dev/pts" -o newinstance,ptmxmode=0666
  mount -t tmpfs tmpfs "$r/dev/shm"
  mkdir -p "$ARCHIVES/partial"
  mount --bind "$ARCHIVES" "$r/var/cache/apt/archives"
}
in_root() { chroot "$TRIAL" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# ---- The stock root, once ---------------------------------------------------
if [[ ! -d $BASE ]]; then
  log "making a Debian 12 root with debootstrap (once)"
  if [[ -d $BASE.new ]]; then remove_root "$BASE.new"; fi
  mkdir -p "$WORK"
  debootstrap --arch=amd64 bookworm "$BASE.new" "$MIRROR"
  mv "$BASE.new" "$BASE"
fi
if [[ ! -f $WORK/base.ready ]]; then
  # As the Debian installer leaves it: the release with its updates and
  # security archives.
  cat >"$BASE/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb http://security.debian.org/debian-security bookworm-security main
EOF
  touch "$WORK/base.ready"
fi

# ---- A fresh copy for this trial ---------------------------------------------
log "copying the root for this trial"
if [[ -d $TRIAL ]]; then remove_root "$TRIAL"; fi
cp -a "$BASE" "$TRIAL"
trap 'unmount_all "$TRIAL"' EXIT
mount_system "$TRIAL"
cp /etc/resolv.conf "$TRIAL/etc/resolv.conf"
# No services start inside the root (what chroots do).
printf '#!/bin/sh\nexit 101\n' >"$TRIAL/usr/sbin/policy-rc.d"
chmod 755 "$TRIAL/usr/sbin/policy-rc.d"
in_root useradd -m -s /bin/bash "$USER_NAME"
rm -rf "$OUT"
mkdir -p "$OUT"
in_root apt-get update -qq

# Every file and folder in the system folders, for the comparison after removal.
snapshot() {
  (cd "$TRIAL" && find etc usr opt var -xdev \
    -path var/cache/apt -prune -o -path var/lib/apt/lists -prune -o -path var/log -prune -o \
    -path var/lib/dpkg -prune -o -path var/cache/debconf -prune -o -path var/cache/man -prune -o \
    -path var/cache/ldconfig -prune -o -print | sed 's:^:/:' | sort) >"$1"
}
snapshot "$OUT/before-install.txt"

# ---- 1. Install -------------------------------------------------------------
name="$(basename "$deb")"
cp "$deb" "$TRIAL/tmp/$name"
log "apt-get install ./$name"
in_root sh -c "cd /tmp && apt-get install -y ./$name" 2>&1 | tee "$OUT/install.log"
rm -f "$TRIAL/tmp/$name"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' korvane-desktop | tee "$OUT/installed.txt"
in_root dpkg -L korvane-desktop >"$OUT/package-files.txt"
pulled="$(grep -c '^Setting up ' "$OUT/install.log" || true)"
echo "packages apt set up (the package and what it pulled in): $pulled"

# ---- 2. Start, 3. second start ------------------------------------------
# What a desktop session gives a program: an X display and a session bus.
log "test tools: Xvfb, xdotool, xprop, ImageMagick, D-Bus"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-utils imagemagick \
  dbus >/dev/null
# The session runs in a process namespace of its own: whatever it starts ends
# with it, and its process lists show only its own processes.
cat >"$TRIAL/tmp/session.sh" <<'SESSION'
set -u
export DISPLAY=:42
Xvfb :42 -screen 0 1400x900x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
for _ in $(seq 1 50); do [ -S /tmp/.X11-unix/X42 ] && break; sleep 0.1; done
user() { runuser -u crm -- env HOME=/home/crm DISPLAY=:42 LANG=C.UTF-8 "$@"; }
echo "starting korvane-desktop as crm"
(cd /home/crm && user dbus-run-session -- korvane-desktop >/tmp/app.log 2>&1 &)
window=""
for _ in $(seq 1 600); do
  window=$(xdotool search --onlyvisible --name '^骆程CRM$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then echo "FAIL: no window titled 骆程CRM appeared"; cat /tmp/app.log; exit 1; fi
echo "window $window: $(xprop -id "$window" WM_CLASS)"
# The interface draws its login form shortly after the window appears.
sleep 8
import -window root /tmp/first-start.png
first=$(pgrep -u crm -x korvane-desktop)
echo "running: pid $first"
echo "lock: $(ls /tmp/*_si.sock)"

echo "second start"
user timeout 20 korvane-desktop >/tmp/second-start.log 2>&1
rc=$?
echo "second start exited with status $rc"
now=$(pgrep -u crm -x korvane-desktop | tr '\n' ' ')
echo "running afterwards: pid $now"
[ "$rc" -eq 0 ] || { echo "FAIL: the second start did not hand over"; exit 1; }
[ "$now" = "$first " ] || { echo "FAIL: expected only the first instance ($first) to run"; exit 1; }
xdotool search --onlyvisible --name '^骆程CRM$' >/dev/null || { echo "FAIL: the window went away"; exit 1; }

echo "closing the app (SIGTERM, as a session's end sends)"
kill -TERM "$first"
for _ in $(seq 1 100); do pgrep -u crm -x korvane-desktop >/dev/null || break; sleep 0.1; done
if pgrep -u crm -x korvane-desktop >/dev/null; then echo "FAIL: the app did not end"; exit 1; fi
echo "ended"
SESSION
log "start, second start, close"
set +e
unshare --pid --fork --kill-child --mount-proc="$TRIAL/proc" chroot "$TRIAL" /usr/bin/env -i \
  PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh /tmp/session.sh 2>&1 | tee "$OUT/session.log"
session_rc=${PIPESTATUS[0]}
set -e
cp "$TRIAL/tmp/first-start.png" "$OUT/first-start.png" 2>/dev/null &&
  echo "screenshot: $OUT/first-start.png"
cp "$TRIAL/tmp/app.log" "$OUT/app.log" 2>/dev/null || true
((session_rc == 0)) || die "the app did not start, hand over or end as it should (see $OUT)"

# ---- 4. Remove ----------------------------------------------------------------
log "apt-get remove korvane-desktop"
in_root apt-get remove -y korvane-desktop 2>&1 | tee "$OUT/remove.log"
snapshot "$OUT/after-remove.txt"

log "what is left"
status=0
# The package's own files (folders it shares with others stay, of course).
left_own=()
while read -r f; do
  if [[ -e $TRIAL$f && ! -d $TRIAL$f ]]; then left_own+=("$f"); fi
done <"$OUT/package-files.txt"
if ((${#left_own[@]})); then
  printf 'left behind from the package: %s\n' "${left_own[@]}"
  status=1
else
  echo "none of the package's $(wc -l <"$OUT/package-files.txt") paths that are files is left"
fi
# Everything new since before the install that no installed package owns:
# what the dependencies' scripts and triggers made (caches, certificate links,
# alternatives, compiled Python). None of it may still name the app.
comm -13 "$OUT/before-install.txt" "$OUT/after-remove.txt" >"$OUT/new-after-remove.txt"
# dpkg's lists name some files by their /bin, /lib... alias of merged /usr.
cat "$TRIAL"/var/lib/dpkg/info/*.list | sed -E 's:^/(bin|sbin|lib|lib32|lib64|libx32)/:/usr/\1/:' |
  sort -u >"$OUT/owned.txt"
comm -23 "$OUT/new-after-remove.txt" "$OUT/owned.txt" >"$OUT/unowned-after-remove.txt"
echo "new in system folders and owned by no package: $(wc -l <"$OUT/unowned-after-remove.txt") \
(by folder; the list is in $OUT/unowned-after-remove.txt)"
sed -E 's:^(/[^/]+/[^/]+).*:\1:' "$OUT/unowned-after-remove.txt" | sort | uniq -c | sort -rn |
  sed 's/^/  /'
mentions=()
while read -r f; do
  if [[ $f == *korvane* ]] || { [[ -f $TRIAL$f && ! -L $TRIAL$f ]] && grep -qa korvane "$TRIAL$f"; }; then
    mentions+=("$f")
  fi
done <"$OUT/unowned-after-remove.txt"
if ((${#mentions[@]})); then
  printf 'still naming the app: %s\n' "${mentions[@]}"
  status=1
else
  echo "none of them names the app"
fi
sockets="$(ls "$TRIAL"/tmp/*korvane* 2>/dev/null || true)"
[[ -z $sockets ]] || {
  echo "left in /tmp: $sockets"
  status=1
}
echo "the user's own folders (these stay):"
(cd "$TRIAL/home/$USER_NAME" && find .config .local/share .cache -maxdepth 1 -name '*korvane*' 2>/dev/null |
  sed 's:^:  ~/:')

if ((status)); then
  echo "FAILED: see $OUT"
  exit 1
fi
echo "ok: installed, started, handed over and removed cleanly on Debian 12 (records in $OUT)"
