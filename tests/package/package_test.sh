#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from an optimised build folder and checks it as a distribution
# would (lintian, the AppStream validator, the manual page rendered, the copyright file), installs
# it, starts the installed program as a desktop launcher would (its desktop entry's Exec, an empty
# HOME, a private Xvfb), closes it after a few seconds and removes the package again. Before
# that, installs the build folder with cmake --install into a prefix of its own and removes it
# again with the uninstall target.
#
#   tests/package/package_test.sh <build folder>
#
# Installs with dpkg -i when root or with passwordless sudo, otherwise (or when a scatter package
# is already installed, which this test must not disturb) unpacks into a throw-away root.
# Every wait polls against a generous deadline: the machine may be shared and have two cores.
set -euo pipefail

readonly PACKAGE=scatter
readonly RUN_SECONDS=5
readonly WINDOW_TIMEOUT_S=20
readonly EXIT_TIMEOUT_S=20
readonly DPKG_LOCK_TIMEOUT_S=60
readonly POLL_S=0.1
readonly METAINFO=/usr/share/metainfo/invalid.scatter.scatter.metainfo.xml
readonly MANUAL=/usr/share/man/man1/scatter.1.gz
readonly COPYRIGHT=/usr/share/doc/scatter/copyright
readonly EXPECTED_FILES="/usr/bin/scatter
/usr/share/applications/scatter.desktop
$METAINFO
$MANUAL
$COPYRIGHT
/usr/share/doc/scatter/changelog.gz
/usr/share/icons/hicolor/16x16/apps/scatter.png
/usr/share/icons/hicolor/24x24/apps/scatter.png
/usr/share/icons/hicolor/32x32/apps/scatter.png
/usr/share/icons/hicolor/48x48/apps/scatter.png
/usr/share/icons/hicolor/64x64/apps/scatter.png
/usr/share/icons/hicolor/128x128/apps/scatter.png
/usr/share/icons/hicolor/256x256/apps/scatter.png"
# Information tags lintian gave this package before it was built as a distribution builds
# (stripped of needless sections, bound at start-up, with checked calls): failing on them too
# keeps that so, though lintian itself reports them below warning level.
readonly REFUSED_INFO_TAGS="binary-has-unneeded-section hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro hardening-no-pie"
# What the manual page must tell: what the program does, its keys, exit codes and environment,
# and what becomes of its arguments.
readonly MANUAL_SECTIONS="NAME
SYNOPSIS
DESCRIPTION
KEYS
EXIT STATUS
ENVIRONMENT"
# The Debian 12 packages the program's libraries come from.
readonly EXPECTED_DEPENDS="libsdl1.2-compat-shim libsdl-ttf2.0-0 libx11-6 libstdc++6"

[ $# -eq 1 ] || { echo "usage: $0 <build folder>" >&2; exit 2; }
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d "${TMPDIR:-/tmp}/scatter-package.XXXXXX")
started=$(date +%s)
installed=0
# The build folder's install manifest, a user's last install, while this test installs.
manifest="$build/install_manifest.txt"
manifest_state=untouched
xvfb_pid=""
program_pid=""
sudo_cmd=()

say() { echo "package test: $*"; }
fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}

# Runs dpkg, waiting while another package operation holds its lock.
dpkg_locked_retry() {
  local deadline=$(($(date +%s) + DPKG_LOCK_TIMEOUT_S))
  while :; do
    if "${sudo_cmd[@]}" dpkg "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    if ! grep -qi "lock" "$work/dpkg.log" || [ "$(date +%s)" -ge "$deadline" ]; then
      cat "$work/dpkg.log" >&2
      return 1
    fi
    sleep 1
  done
}

package_installed() {
  dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q "install ok installed"
}

# Whether the process has ended (a zombie counts as ended: it is ours to reap).
process_ended() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

# Puts the build folder's install manifest back as it was before this test installed.
restore_manifest() {
  case "$manifest_state" in
    saved) mv -f "$work/install_manifest.saved" "$manifest" ;;
    absent) rm -f "$manifest" ;;
  esac
  manifest_state=untouched
}

cleanup() {
  set +e
  restore_manifest
  if [ -n "$program_pid" ]; then
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ "$installed" -eq 1 ]; then dpkg_locked_retry -r "$PACKAGE" || echo "package test: could not remove $PACKAGE" >&2; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Build the package.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack did not build the package"
}
deb=$(find "$work/package" -maxdepth 1 -name "${PACKAGE}_*.deb" | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
depends=$(dpkg-deb -f "$deb" Depends)
say "$(basename "$deb"), Depends: $depends"
for dependency in $EXPECTED_DEPENDS; do
  grep -Eq "(^|, )${dependency//+/\\+}( |,|$)" <<<"$depends" || fail "Depends does not name $dependency"
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' | sort)
say "installs:"
echo "${files//$'\n'/$'\n'    }" | sed '1s/^/    /'
[ "$files" = "$(sort <<<"$EXPECTED_FILES")" ] || fail "the package holds other files than the program and its desktop, manual and doc files"

# --- Checked as a distribution checks a package: lintian with its pedantic tags, no user
# configuration, its unpacking in the work folder.
mkdir "$work/tool-home"
tool_env=(env HOME="$work/tool-home" XDG_CACHE_HOME="$work/tool-home/cache" TMPDIR="$work")
code=0
"${tool_env[@]}" lintian --no-cfg -I -E --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>"$work/lintian.err" || code=$?
say "lintian -I -E --pedantic (exit code $code):"
if [ -s "$work/lintian.log" ]; then sed 's/^/    /' "$work/lintian.log"; else echo "    (no tags)"; fi
[ "$code" -eq 0 ] || { cat "$work/lintian.err" >&2; fail "lintian reports errors or warnings (or did not run)"; }
! grep -E '^[EW]: ' "$work/lintian.log" >/dev/null || fail "lintian reports errors or warnings"
for tag in $REFUSED_INFO_TAGS; do
  ! grep -E ": $tag( |$)" "$work/lintian.log" >/dev/null || fail "lintian reports $tag"
done
dpkg-deb -x "$deb" "$work/contents"
code=0
"${tool_env[@]}" appstreamcli validate --no-net "$work/contents$METAINFO" >"$work/appstream.log" 2>&1 || code=$?
say "appstreamcli validate --no-net $(basename "$METAINFO") (exit code $code):"
sed 's/^/    /' "$work/appstream.log"
[ "$code" -eq 0 ] || fail "appstreamcli rejects the metainfo"

# The manual page as man renders it, and groff's own warnings on it (none allowed).
"${tool_env[@]}" LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$work/contents$MANUAL" >"$work/manual.txt" 2>"$work/manual.err" ||
  { cat "$work/manual.err" >&2; fail "man -l cannot render the manual page"; }
"${tool_env[@]}" LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$work/contents$MANUAL" \
  >/dev/null 2>"$work/manual-warnings.log"
[ ! -s "$work/manual-warnings.log" ] || { cat "$work/manual-warnings.log" >&2; fail "groff warns on the manual page"; }
while read -r section; do
  grep -qx "$section" "$work/manual.txt" || fail "the manual page has no $section section"
done <<<"$MANUAL_SECTIONS"
grep -q "command string" "$work/manual.txt" || fail "the manual page does not say what becomes of the arguments"
say "man -l renders the manual page: $(wc -l <"$work/manual.txt") lines, no groff warnings"

# The copyright file names the project's licence and the glyph data's, and the files it names
# are the source tree's; the licence at the top of the tree is the GPL version 2 in full.
copyright="$work/contents$COPYRIGHT"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  fail "the copyright file is not in the machine-readable format"
for licence in GPL-2+ GPL-2; do
  grep -q "^License: $licence\$" "$copyright" || fail "the copyright file names no $licence"
done
grep -q '^       runtime/common/fonts/cp437-8x16.bin$' "$copyright" || fail "the copyright file does not name the glyph bitmaps"
sed -n 's/^Files: *//p; s/^       //p' "$copyright" | while read -r pattern; do
  [ "$pattern" = "*" ] || [ -e "$source_dir/$pattern" ] || fail "the copyright file names $pattern, which the source tree lacks"
done
cmp -s "$source_dir/LICENSE" /usr/share/common-licenses/GPL-2 || fail "LICENSE is not the full text of the GPL version 2"

# The package's version is the changelog's newest entry, the metainfo's newest release and the
# manual page's footer: a release that forgets one of them shows here.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$work/contents/usr/share/doc/scatter/changelog.gz" | sed -n '1s/^scatter (\([^)]*\)).*/\1/p')
metainfo_version=$(grep -o '<release version="[^"]*"' "$work/contents$METAINFO" | head -n 1 | cut -d'"' -f2)
manual_version=$(zcat "$work/contents$MANUAL" | sed -n 's/^\.TH [^ ]* [^ ]* [^ ]* "scatter \([^"]*\)".*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is ${changelog_version:-missing}, the package $version"
[ "$metainfo_version" = "$version" ] || fail "the metainfo's newest release is ${metainfo_version:-missing}, the package $version"
[ "$manual_version" = "$version" ] || fail "the manual page names version ${manual_version:-none}, the package $version"
say "version $version in the changelog, the metainfo and the manual page"

# --- cmake --install into a prefix of this test's own, then the uninstall target removes exactly
# what it installed. The build folder's manifest is kept aside meanwhile and put back after.
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$work/install_manifest.saved"
  manifest_state=saved
else
  manifest_state=absent
fi
prefix="$work/prefix"
mkdir -p "$prefix/share/icons/hicolor/32x32/apps"
touch "$prefix/share/icons/hicolor/32x32/apps/another-program.png"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
while read -r file; do
  [ -f "$prefix${file#/usr}" ] || fail "cmake --install did not install ${file#/usr}"
done <<<"$EXPECTED_FILES"
cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log" >&2; fail "the uninstall target failed"; }
left=$(cd "$prefix" && find . -type f | sed 's/^\.//')
[ -n "$left" ] || fail "the uninstall target also removed a file it had not installed"
[ "$left" = /share/icons/hicolor/32x32/apps/another-program.png ] || fail "after the uninstall target the prefix still holds: $left"
restore_manifest
say "cmake --install put $(wc -l <<<"$EXPECTED_FILES") files under a prefix, the uninstall target removed them"

# --- Install it.
if [ "$(id -u)" -ne 0 ] && sudo -n true 2>/dev/null; then sudo_cmd=(sudo -n); fi
if { [ "$(id -u)" -eq 0 ] || [ ${#sudo_cmd[@]} -gt 0 ]; } && ! package_installed; then
  installed=1
  dpkg_locked_retry -i "$deb" || fail "dpkg -i failed"
  package_installed || fail "dpkg does not list $PACKAGE as installed"
  root=""
  say "installed with dpkg -i"
else
  root="$work/root"
  dpkg-deb -x "$deb" "$root"
  if package_installed; then reason="a $PACKAGE package is installed already"; else reason="no root, no sudo"; fi
  say "unpacked into a throw-away root ($reason)"
fi
while read -r file; do
  [ -f "$root$file" ] || fail "$root$file is missing after install"
done <<<"$EXPECTED_FILES"
desktop_file="$root/usr/share/applications/$PACKAGE.desktop"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects $desktop_file"
launch=$(sed -n 's/^Exec=//p' "$desktop_file")
[ -n "$launch" ] || fail "the desktop entry has no Exec"

# --- A private display.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$(($(date +%s) + WINDOW_TIMEOUT_S))
until [ -n "$(head -n 1 "$work/display")" ]; do
  process_ended "$xvfb_pid" && { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  [ "$(date +%s)" -lt "$deadline" ] || fail "Xvfb gave no display number within ${WINDOW_TIMEOUT_S} s"
  sleep "$POLL_S"
done
display=":$(head -n 1 "$work/display")"

# --- Start the installed program as the desktop entry says, with nothing of this shell's environment.
mkdir "$work/home" "$work/cwd"
touch "$work/before-run"
program_dir="$root/usr/bin"
# shellcheck disable=SC2086  # Exec is a command line: split it as a launcher does
(cd "$work/cwd" && exec env -i PATH="$program_dir:/usr/bin:/bin" HOME="$work/home" DISPLAY="$display" $launch) \
  </dev/null >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
launched=$(date +%s)
deadline=$((launched + WINDOW_TIMEOUT_S))
until DISPLAY="$display" xdotool search --onlyvisible --pid "$program_pid" >/dev/null 2>&1; do
  process_ended "$program_pid" && { cat "$work/stderr" >&2; fail "the installed program ended before it showed a window"; }
  [ "$(date +%s)" -lt "$deadline" ] || fail "no window of the installed program within ${WINDOW_TIMEOUT_S} s"
  sleep "$POLL_S"
done
say "window shown $(($(date +%s) - launched)) s after launch"
until [ "$(date +%s)" -ge $((launched + RUN_SECONDS)) ]; do
  process_ended "$program_pid" && { cat "$work/stderr" >&2; fail "the installed program ended by itself"; }
  sleep "$POLL_S"
done
threads=$(awk '/^Threads:/ {print $2}' "/proc/$program_pid/status")
resident_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$program_pid/status")
say "installed program after ${RUN_SECONDS} s: $threads threads, $((resident_kb / 1024)) MB resident ($resident_kb kB)"

# --- Close it: under Xvfb a SIGTERM arrives as the same quit event as the window's close button.
kill -TERM "$program_pid"
deadline=$(($(date +%s) + EXIT_TIMEOUT_S))
until process_ended "$program_pid"; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "the installed program did not end within ${EXIT_TIMEOUT_S} s of SIGTERM"
  sleep "$POLL_S"
done
code=0
wait "$program_pid" || code=$?
program_pid=""
[ "$code" -eq 0 ] || { cat "$work/stderr" >&2; fail "exit code $code after the close, expected 0"; }
say "closed with exit code 0"
[ -s "$work/stderr" ] && say "standard error: $(head -c 400 "$work/stderr" | tr '\n' '|')"

# --- What the run wrote. The program works in its own folder; nothing may appear there.
# NOTE: files owned by some package are another package operation on this shared machine.
new_files=$(find "$program_dir" "$work/cwd" -mindepth 1 -maxdepth 1 -newer "$work/before-run" |
  while read -r path; do [ -n "$root" ] || ! dpkg -S "$path" >/dev/null 2>&1 && echo "$path"; done)
[ -z "$new_files" ] || fail "the run wrote into its folder: $new_files"
home_files=$(cd "$work/home" && find . -mindepth 1 | sed 's/^\.\///' | paste -sd ' ')
[ -z "$home_files" ] || fail "the run wrote under the empty HOME: $home_files"
say "nothing written under the empty HOME"

# --- Remove the package.
if [ "$installed" -eq 1 ]; then
  dpkg_locked_retry -r "$PACKAGE" || fail "dpkg -r failed"
  installed=0
  ! package_installed || fail "$PACKAGE still installed after dpkg -r"
  while read -r file; do
    [ ! -e "$file" ] || fail "$file is still there after dpkg -r"
  done <<<"$EXPECTED_FILES"
  say "removed with dpkg -r"
fi
say "passed in $(($(date +%s) - started)) s"
