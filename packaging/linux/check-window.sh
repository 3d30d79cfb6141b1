#!/usr/bin/env bash
# The window of the built program against the desktop entry: launchers group a
# window under an entry by WM_CLASS = StartupWMClass, and window lists draw the
# icon the program names, which must be one the package installs.
# Usage: check-window.sh APP DESKTOP-FILE ICON-DIR (the hicolor tree of the package)
# Needs an automation build: the lock socket is moved out of the way.
set -uo pipefail
app="$1"
desktop="$2"
icons="$3"

tmp="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display of its own, whichever number is free.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -s $tmp/display ]] && break
  sleep 0.1
done
if [[ ! -s $tmp/display ]]; then
  echo "FAIL: Xvfb did not start"
  cat "$tmp/xvfb.log"
  exit 1
fi
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY

# The package's icons, found the way an installed program finds them.
mkdir -p "$tmp/share/icons" "$tmp/home"
cp -r "$icons" "$tmp/share/icons/hicolor"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_CACHE_HOME="$tmp/home/.cache" XDG_DATA_DIRS="$tmp/share:/usr/share" \
  KORVANE_SI_SOCKET="$tmp/si.sock" WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  "$app" >"$tmp/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --onlyvisible --name '^骆程CRM$' 2>/dev/null | head -n 1)"
  [[ -n $window ]] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $window ]]; then
  echo "FAIL: no window titled 骆程CRM appeared"
  cat "$tmp/app.log"
  exit 1
fi

failures=0
want="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
id="$(basename "$desktop" .desktop)"
wm_class="$(xprop -id "$window" WM_CLASS)"
echo "$wm_class"
# Both halves: GNOME matches the class, other launchers the instance name.
if [[ $wm_class != "WM_CLASS(STRING) = \"$want\", \"$want\"" ]]; then
  echo "FAIL: the window's class is not the entry's StartupWMClass \"$want\""
  failures=$((failures + 1))
fi
icon="$(xprop -id "$window" _NET_WM_ICON | head -n 1)"
echo "$icon"
if [[ $icon != "_NET_WM_ICON(CARDINAL) = "* ]]; then
  echo "FAIL: the window has no icon: the name it asks the theme for is not among the package's icons"
  failures=$((failures + 1))
fi
# The entry names the same icon, so menus show the picture the window does.
if [[ "$(sed -n 's/^Icon=//p' "$desktop")" != "$id" ]] ||
  ! ls "$icons"/*/apps/"$id".png >/dev/null 2>&1; then
  echo "FAIL: the entry's Icon is not the installed icon \"$id\""
  failures=$((failures + 1))
fi
((failures)) && exit 1
echo "ok: the window's class and icon are the entry's"
